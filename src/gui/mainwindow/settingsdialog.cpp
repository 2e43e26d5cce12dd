#include "mainwindow/settingsdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox *spinBox(const char *name, int minimum, int maximum, const QString &suffix,
                  QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

} // namespace

SettingsDialog::SettingsDialog(const Preferences &preferences, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Preferences"));

    checksSpinBox = spinBox("checksSpinBox", Preferences::kMinChecks, Preferences::kMaxChecks,
                            QString(), this);
    crawlWorkersSpinBox = spinBox("crawlWorkersSpinBox", Preferences::kMinCrawlWorkers,
                                  Preferences::kMaxCrawlWorkers, QString(), this);
    transferTimeoutSpinBox = spinBox("transferTimeoutSpinBox", Preferences::kMinTransferTimeoutS,
                                     Preferences::kMaxTransferTimeoutS, tr(" s"), this);
    overallTimeoutSpinBox = spinBox("overallTimeoutSpinBox", Preferences::kMinOverallTimeoutMin,
                                    Preferences::kMaxOverallTimeoutMin, tr(" min"), this);
    userAgentEdit = new QLineEdit(this);
    userAgentEdit->setObjectName(QStringLiteral("userAgentEdit"));
    userAgentEdit->setMaxLength(Preferences::kMaxUserAgentLength);
    userAgentEdit->setPlaceholderText(Preferences::defaultUserAgent());
    userAgentEdit->setClearButtonEnabled(true);

    perHostSpinBox = spinBox("perHostSpinBox", 0, Preferences::kMaxPerHost, QString(), this);
    perHostSpinBox->setSpecialValueText(tr("No limit"));
    hostDelaySpinBox = spinBox("hostDelaySpinBox", 0, Preferences::kMaxHostDelayMs, tr(" ms"),
                               this);
    hostDelaySpinBox->setSingleStep(100);
    retriesSpinBox = spinBox("retriesSpinBox", 0, Preferences::kMaxRetries, QString(), this);

    auto *form = new QFormLayout;
    form->addRow(tr("&Checks at a time:"), checksSpinBox);
    form->addRow(tr("Site &Grabber workers:"), crawlWorkersSpinBox);
    form->addRow(tr("&User-Agent:"), userAgentEdit);
    form->addRow(tr("&Time limit without data:"), transferTimeoutSpinBox);
    form->addRow(tr("Time limit &in all:"), overallTimeoutSpinBox);
    form->addRow(tr("Requests at a time per &host:"), perHostSpinBox);
    form->addRow(tr("&Delay between requests to a host:"), hostDelaySpinBox);
    form->addRow(tr("&Retries (429, 503, failed connections):"), retriesSpinBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                             | QDialogButtonBox::RestoreDefaults,
                                         this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton *restore = buttons->button(QDialogButtonBox::RestoreDefaults);
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(restore, &QPushButton::clicked, this, [this] { setPreferences(Preferences()); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    setPreferences(preferences);
}

Preferences SettingsDialog::preferences() const
{
    Preferences values;
    values.checksAtATime = checksSpinBox->value();
    values.crawlWorkers = crawlWorkersSpinBox->value();
    values.userAgent = userAgentEdit->text();
    values.transferTimeoutS = transferTimeoutSpinBox->value();
    values.overallTimeoutMin = overallTimeoutSpinBox->value();
    values.perHost = perHostSpinBox->value();
    values.hostDelayMs = hostDelaySpinBox->value();
    values.retries = retriesSpinBox->value();
    return values.bounded();
}

void SettingsDialog::setPreferences(const Preferences &preferences)
{
    const Preferences values = preferences.bounded();
    checksSpinBox->setValue(values.checksAtATime);
    crawlWorkersSpinBox->setValue(values.crawlWorkers);
    userAgentEdit->setText(values.userAgent);
    transferTimeoutSpinBox->setValue(values.transferTimeoutS);
    overallTimeoutSpinBox->setValue(values.overallTimeoutMin);
    perHostSpinBox->setValue(values.perHost);
    hostDelaySpinBox->setValue(values.hostDelayMs);
    retriesSpinBox->setValue(values.retries);
}
