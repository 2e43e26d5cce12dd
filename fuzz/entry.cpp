// libFuzzer entry of one fuzz target: FUZZ_TARGET names its function in targets.h.
#include "targets.h"

#include <QApplication>
#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Log lines of the code under test would only slow the run down.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
        if (type == QtFatalMsg)
            std::abort();
    });
    static QApplication app(*argc, *argv);
    // One empty run first: what Qt sets up once on first use (fonts, codecs) stays set up for
    // the process and would otherwise count as a leak of the first input.
    FUZZ_TARGET(nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FUZZ_TARGET(data, size);
}
