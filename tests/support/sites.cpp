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
