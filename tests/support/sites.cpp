#include "support/sites.h"

#include "support/testserver.h"

void serveTrapSite(TestServer *server, int last)
{
    server->setFallback([last](const TestServer::Request &request) {
        if (request.method == "HEAD")
            return TestServer::answer(TestServer::headResponse("text/html"));
        const int n = request.path.mid(int(qstrlen("/trap/"))).toInt();
        QByteArray body;
        for (int i = n + 1; i <= qMin(last, n + 2); ++i)
            body += "<a href=/trap/" + QByteArray::number(i) + ">next</a>";
        return TestServer::answer(TestServer::response(200, "text/html", body));
    });
}

QByteArray htmlAnswer(const QByteArray &body, int status)
{
    return TestServer::response(status, "text/html; charset=utf-8", body, {},
                                status == 200 ? "OK" : "Whatever");
}

void htmlPage(TestServer &server, const QByteArray &path, const QByteArray &body, int delayMs)
{
    server.route("HEAD", path,
                 TestServer::answer(TestServer::headResponse("text/html"), delayMs));
    server.route("GET", path, TestServer::answer(htmlAnswer(body), delayMs));
}

void serveRobotsSite(TestServer *server, const TestServer::Reply &robots)
{
    htmlPage(*server, "/",
             "<a href=/a>a</a><a href=/private/b>b</a><a href='/c?x=1'>c</a>"
             "<a href=/img.png>i</a>");
    htmlPage(*server, "/a", "<a href=/private/d>d</a>");
    htmlPage(*server, "/private/b", "<a href=/private/d>d</a>");
    htmlPage(*server, "/c?x=1", "");
    htmlPage(*server, "/private/d", "");
    server->route("HEAD", "/img.png", TestServer::answer(TestServer::headResponse("image/png")));
    server->route("/robots.txt", robots);
}

QStringList robotsSitePaths()
{
    return {"/", "/a", "/private/b", "/c?x=1", "/img.png", "/private/d"};
}

TestServer::Reply robotsText(const QByteArray &body)
{
    return TestServer::answer(TestServer::response(200, "text/plain", body));
}

QByteArray hostileRobotsTxt()
{
    QByteArray file = "User-agent: *\n";
    for (int i = 0; file.size() < 500 * 1000; ++i)
        file += "Disallow: *" + QByteArray(900 + i % 200, 'a') + "b\n";
    return file;
}

QByteArray hostileRobotsPath(int length, bool disallowed)
{
    return "/" + QByteArray(length, 'a') + (disallowed ? "b" : "");
}

namespace {

const char kManyRulesOctets[] = "0123456789bcdefghijklmnopqrstuvwxyz";

} // namespace

QByteArray manyRulesRobotsTxt()
{
    const int n = int(sizeof(kManyRulesOctets)) - 1;
    QByteArray file = "User-agent: *\n";
    for (int i = 0; file.size() < 500 * 1000; ++i) {
        file += QByteArray("Disallow: *") + kManyRulesOctets[i % n] + kManyRulesOctets[i / n % n]
                + kManyRulesOctets[i / n / n % n] + "\n";
    }
    return file;
}

QByteArray manyRulesPath()
{
    QByteArray path = "/";
    for (const char c : QByteArray(kManyRulesOctets))
        path += QByteArray(1, c) + 'a';
    return path + QByteArray(10001 - path.size(), 'a');
}

TestServer::Reply robotsStatus(int code)
{
    return TestServer::answer(TestServer::response(code, "text/plain", "x", {}, "Whatever"));
}
