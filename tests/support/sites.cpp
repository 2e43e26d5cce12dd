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

QByteArray redirectAnswer(int status, const QByteArray &location)
{
    return TestServer::response(status, "text/plain", "moved", {"Location: " + location},
                                "Moved");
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

QStringList requestedPaths(const TestServer &server, const QByteArray &method)
{
    QStringList paths;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests) {
        if (request.method == method && request.path != "/robots.txt")
            paths << QString::fromLatin1(request.path);
    }
    return paths;
}

int robotsRequests(const TestServer &server)
{
    int count = 0;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        count += request.path == "/robots.txt";
    return count;
}

void serveLinksSite(TestServer *server)
{
    const QByteArray away = "http://localhost:" + QByteArray::number(server->port());
    htmlPage(*server, "/",
             "<html><head><link rel=stylesheet href=/style.css>"
             "<script src=/app.js></script></head><body id=here>"
             "<img src=/logo.png alt=Logo><a href=/a>A page</a>"
             "<a href='/b#part'>B <b>part</b></a><a href='/b#missing'>B missing</a>"
             "<a href='/b#caf%C3%A9'>caf\xc3\xa9</a>"
             "<a href='" + away + "/away' rel='external NoFollow'>Away</a>"
             "<a href='#!/route'>app</a><a href='/a#top'>top</a>"
             "<a href='#here'>here</a><a href='#nowhere'>nowhere</a></body></html>");
    htmlPage(*server, "/a",
             "<h2 id=intro>A</h2><a href=/b>b</a><a href=/c>c</a><img src='" + away
                     + "/pic.png'>");
    htmlPage(*server, "/b", "<div id=part></div><a name='caf\xc3\xa9'></a><a href=/>home</a>");
    htmlPage(*server, "/c", "<p>c</p>");
    htmlPage(*server, "/orphan", "<a href=/a>a</a>");
    server->route("HEAD", "/style.css", TestServer::answer(TestServer::headResponse("text/css")));
    server->route("HEAD", "/app.js",
                  TestServer::answer(TestServer::headResponse("application/javascript")));
    server->route("HEAD", "/logo.png", TestServer::answer(TestServer::headResponse("image/png")));
    const QByteArray base = server->baseUrl().toUtf8();
    server->route("/robots.txt",
                  robotsText("User-agent: *\nAllow: /\nSitemap: " + base + "/sitemap.xml\n"));
    server->route("/sitemap.xml",
                  TestServer::answer(TestServer::response(
                          200, "application/xml",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                          "<url><loc>" + base + "/</loc></url><url><loc>" + base
                                  + "/a</loc></url><url><loc>" + base
                                  + "/b</loc></url><url><loc>" + base
                                  + "/orphan</loc></url></urlset>")));
}
