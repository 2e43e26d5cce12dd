#pragma once

class TestServer;

// Generated sites for the crawl's tests, on the loopback server only (no widget: the crawl
// job's headless suite links them too).

// A crawler trap on `server`, answering every path its routes do not: /trap/N links to
// /trap/N+1 and /trap/N+2, up to /trap/`last`, so page N is at depth ceil(N / 2); every HEAD
// says text/html.
void serveTrapSite(TestServer *server, int last);
