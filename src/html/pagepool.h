#pragma once

class QThreadPool;

// The threads that decode and parse pages, one per processor: checks and crawl pages hand
// their bodies here, so neither the GUI thread nor the network thread waits for the parser.
QThreadPool &pagePool();
