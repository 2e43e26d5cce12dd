#pragma once

#include <QElapsedTimer>
#include <QThread>

class QMutex;
class QNetworkReply;
class QTableWidget;

// Number of check workers created and not yet destroyed. Changed only on the GUI thread.
extern int checkThreadCount;

// Checks one row of the results table. Only run() executes on the new thread.
class Thread : public QThread
{
    Q_OBJECT

public:
    explicit Thread(QObject *parent = nullptr);
    ~Thread() override;

    QTableWidget *table = nullptr;
    QMutex *mutex = nullptr;
    int row = 0;
    QElapsedTimer clock;

public slots:
    void httpRequestFinished(QNetworkReply *reply);

protected:
    void run() override;
};
