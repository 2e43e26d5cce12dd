#pragma once

#include "support/testserver.h"

#include <QByteArray>
#include <QStringList>

// Generated sites for the crawl's tests, on the loopback server only (no widget: the crawl
// job's headless suite links them too).

// A crawler trap on `server`, answering every path its routes do not: /trap/N links to
// /trap/N+1 and /trap/N+2, up to /trap/`last`, so page N is at depth ceil(N / 2); every HEAD
// says text/html.
void serveTrapSite(TestServer *server, int last);

// A text/html answer of `status` with `body` (reason "OK" for 200).
QByteArray htmlAnswer(const QByteArray &body, int status = 200);
// A redirect of `status` to `location` (a Location header as given), with a short text body.
QByteArray redirectAnswer(int status, const QByteArray &location);
// HEAD says text/html; GET gives the body; both after `delayMs`.
void htmlPage(TestServer &server, const QByteArray &path, const QByteArray &body,
              int delayMs = 0);

// The robots.txt cases' site: / links to /a, /private/b, /c?x=1 and an image, /a and
// /private/b both link to /private/d; robots.txt answers with `robots`.
void serveRobotsSite(TestServer *server, const TestServer::Reply &robots);
// Every path of that site, in the order the crawl lists them.
QStringList robotsSitePaths();
// robots.txt answers for its cases: a 200 with `body`, or `code` with a body of no rules.
TestServer::Reply robotsText(const QByteArray &body);
TestServer::Reply robotsStatus(int code);

// What a crawl asked of the server: the paths asked for with `method`, in the order asked,
// robots.txt left out; and how often robots.txt was asked for.
QStringList requestedPaths(const TestServer &server, const QByteArray &method);
int robotsRequests(const TestServer &server);

// The links cases' site: every kind of link, on and off the site, fragments present and
// missing, and a sitemap that names a page no page links to and leaves out one that is:
//   /          a stylesheet, a script, an image (alt "Logo"), /a, /b#part, /b#missing,
//              /b#caf%C3%A9, a nofollow link to http://localhost:PORT/away (off the site: the
//              second host name reaches the same server), #!/route, /a#top, #here (defined)
//              and #nowhere (not)
//   /a         /b, /c and http://localhost:PORT/pic.png
//   /b         defines "part" and "café", links to /
//   /c         no links; left out of the sitemap
//   /orphan    in the sitemap only; links to /a
// robots.txt names /sitemap.xml, which lists /, /a, /b and /orphan. The resources' HEADs say
// text/css, application/javascript and image/png.
void serveLinksSite(TestServer *server);
// A robots.txt of 500 KB built to be slow to match: for "*" only, rules like "*aaaa…ab" (about
// a thousand "a"s each, no two alike). hostileRobotsPath(n, true) is a path of n "a"s and a
// "b", which every rule disallows; with false, the "b" is left out and no rule matches.
QByteArray hostileRobotsTxt();
QByteArray hostileRobotsPath(int length, bool disallowed);
// A robots.txt of 500 KB of short rules for "*", "*xyz" for every three of 36 letters and
// digits (no "a"), about 45,000 rules; manyRulesPath() is a path of 10,001 characters holding
// each of those octets once with an "a" between any two, then "a"s: no rule matches it, and
// each would have to be searched through the whole path.
QByteArray manyRulesRobotsTxt();
QByteArray manyRulesPath();
