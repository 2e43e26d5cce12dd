#include "support/cliprocess.h"

ProcessFinished runProcess(const QString &program, const QStringList &arguments,
                           const QByteArray &input, const QProcessEnvironment &environment,
                           int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessFinished result;
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = result.exitStatus == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
