#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a program run to its end came out.
struct ProcessFinished
{
    bool started = false;
    int exitCode = -1;                  // -1 when it did not exit normally
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end with `input` on its standard input (closed after it); one that
// has not finished after `timeoutMs` is killed.
ProcessFinished runProcess(const QString &program, const QStringList &arguments,
                           const QByteArray &input = QByteArray(),
                           const QProcessEnvironment &environment =
                                   QProcessEnvironment::systemEnvironment(),
                           int timeoutMs = 120000);
