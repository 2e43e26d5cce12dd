/*
 * Builds the preferences form in code and carries a Preferences value into its fields and back
 * out. The constructor creates the widgets, lays them out and then fills them through
 * setPreferences(), which Restore Defaults calls again with a default value. preferences() goes
 * the other way and reads the fields into a fresh value. Both directions pass through bounded(),
 * and neither stores anything: the dialog keeps no copy of the value it was opened with. A setting
 * therefore needs a widget, a form row and a line in each of the two methods.
 */
#include "mainwindow/settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range is enforced by the box itself: a value outside it, typed or passed to setValue(),
// cannot stay. With a range of 1 to 50, setValue(80) leaves 50. The parent owns the box, so the
// caller keeps a plain pointer.
QSpinBox *spinBox(const char *name, int minimum, int maximum, const QString &suffix,
                  QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

// A small editor for lists with one entry a line; nonBlankLines() turns its text back into the
// list.
QPlainTextEdit *linesEdit(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    // Tab moves on to the next field; otherwise it would put a tab character into the entry and
    // hold the keyboard focus here.
    edit->setTabChangesFocus(true);
    // A long entry scrolls sideways, so a line on screen is always one entry.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // About four lines of text and a little room for the frame: a line spacing of 16 pixels gives
    // 4 * 16 + 12 = 76.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
    return edit;
}

// Splits the text at newlines, trims each line and drops those left empty, keeping order and
// duplicates. " A: 1 \n\nB: 2\n" gives "A: 1" and "B: 2"; a text of blanks gives an empty list.
QStringList nonBlankLines(const QString &text)
{
    QStringList lines;
    const QStringList all = text.split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

// The fields are made first and placed in the form later, so the order of the rows is set by the
// addRow() calls alone. The dialog is the parent of the widgets and deletes them.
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
    // The line edit cuts longer text to this length, whether typed, pasted or set by
    // setPreferences().
    userAgentEdit->setMaxLength(Preferences::kMaxUserAgentLength);
    // Shown greyed while the field is empty; it is not part of text(), so preferences() still
    // reads an empty string then.
    userAgentEdit->setPlaceholderText(Preferences::defaultUserAgent());
    userAgentEdit->setClearButtonEnabled(true);
    followRedirectsCheckBox = new QCheckBox(tr("&Follow redirects"), this);
    followRedirectsCheckBox->setObjectName(QStringLiteral("followRedirectsCheckBox"));
    followRedirectsCheckBox->setToolTip(
        tr("Follow each redirect up to 10 hops; the columns keep the first answer, and the "
           "Redirect Target's tooltip shows where it led"));

    headersEdit = linesEdit("headersEdit", tr("Name: value, one a line"), this);
    headerHostsEdit = linesEdit("headerHostsEdit", tr("host names, one a line"), this);
    cookieFileEdit = new QLineEdit(this);
    cookieFileEdit->setObjectName(QStringLiteral("cookieFileEdit"));
    cookieFileEdit->setClearButtonEnabled(true);
    auto *browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("cookieFileButton"));
    // A cancelled file dialog returns an empty name, and the path already entered stays. A chosen
    // one goes in through setText(), whose textChanged signal runs the readability check below.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, tr("Cookie file"),
                                                          cookieFileEdit->text());
        if (!name.isEmpty())
            cookieFileEdit->setText(name);
    });
    // libcurl passes over a cookie file it cannot read without a word: said here instead.
    cookieFileProblem = new QLabel(tr("This file cannot be read: no cookies are sent."), this);
    cookieFileProblem->setObjectName(QStringLiteral("cookieFileProblem"));
    cookieFileProblem->hide();
    // Runs on every change, typed or set by code. The warning shows for a name that is missing, is
    // a folder or cannot be read; an empty or blank field means no cookie file and shows none. It
    // only informs: OK stays enabled.
    connect(cookieFileEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString name = text.trimmed();
        const QFileInfo file(name);
        cookieFileProblem->setVisible(!name.isEmpty() && !(file.isFile() && file.isReadable()));
    });
    auto *cookieRow = new QHBoxLayout;
    cookieRow->addWidget(cookieFileEdit);
    cookieRow->addWidget(browse);
    insecureCheckBox = new QCheckBox(tr("Do not &verify TLS certificates"), this);
    insecureCheckBox->setObjectName(QStringLiteral("insecureCheckBox"));
    slowPageSpinBox = spinBox("slowPageSpinBox", Preferences::kMinSlowPageMs,
                              Preferences::kMaxSlowPageMs, tr(" ms"), this);
    slowPageSpinBox->setGroupSeparatorShown(true);
    slowPageSpinBox->setToolTip(tr("A page whose request takes longer than this, from sending "
                                   "to the last byte, shows under the filter bar's Slow "
                                   "finding."));

    tableFontCombo = new QComboBox(this);
    tableFontCombo->setObjectName(QStringLiteral("tableFontCombo"));
    // Each entry carries its enum value as data, and both directions go by that data, so entries
    // can be reordered or translated without changing what is saved.
    tableFontCombo->addItem(tr("Courier"), int(Preferences::TableFace::Courier));
    tableFontCombo->addItem(tr("System fixed font"), int(Preferences::TableFace::SystemFixed));
    tableFontCombo->addItem(tr("System font"), int(Preferences::TableFace::System));
    tableFontSizeSpinBox = spinBox("tableFontSizeSpinBox", Preferences::kMinTableFontSize,
                                   Preferences::kMaxTableFontSize, tr(" pt"), this);
    auto *tableFontRow = new QHBoxLayout;
    tableFontRow->addWidget(tableFontCombo, 1);
    tableFontRow->addWidget(tableFontSizeSpinBox);

    // Zero is the box's minimum, where the special text replaces the number: "No limit" is shown
    // while value() still returns 0.
    perHostSpinBox = spinBox("perHostSpinBox", 0, Preferences::kMaxPerHost, QString(), this);
    perHostSpinBox->setSpecialValueText(tr("No limit"));
    hostDelaySpinBox = spinBox("hostDelaySpinBox", 0, Preferences::kMaxHostDelayMs, tr(" ms"),
                               this);
    // The arrows step by 100 ms; any value in the range can still be typed.
    hostDelaySpinBox->setSingleStep(100);
    retriesSpinBox = spinBox("retriesSpinBox", 0, Preferences::kMaxRetries, QString(), this);

    // addRow() with a text and a widget makes the label and ties it to that widget, so the letter
    // after "&" moves the focus there. That letter should be unique within the dialog.
    auto *form = new QFormLayout;
    form->addRow(tr("&Checks at a time:"), checksSpinBox);
    form->addRow(tr("Site &Grabber workers:"), crawlWorkersSpinBox);
    form->addRow(tr("&User-Agent:"), userAgentEdit);
    form->addRow(tr("&Time limit without data:"), transferTimeoutSpinBox);
    form->addRow(tr("Time limit &in all:"), overallTimeoutSpinBox);
    form->addRow(tr("Requests at a time per &host:"), perHostSpinBox);
    form->addRow(tr("&Delay between requests to a host:"), hostDelaySpinBox);
    form->addRow(tr("&Retries (429, 503, failed connections):"), retriesSpinBox);
    form->addRow(tr("Extra &headers:"), headersEdit);
    auto *cookieLabel = new QLabel(tr("Cookie &file:"), this);
    cookieLabel->setBuddy(cookieFileEdit);
    form->addRow(cookieLabel, cookieRow);
    // The empty label keeps the warning in the field column, right under the cookie file it speaks
    // of.
    form->addRow(QString(), cookieFileProblem);
    form->addRow(tr("&Also send them to:"), headerHostsEdit);
    form->addRow(QString(), insecureCheckBox);
    form->addRow(QString(), followRedirectsCheckBox);
    form->addRow(tr("Slow &page:"), slowPageSpinBox);
    // A row that is a layout gets no buddy from the form: the label is given its own.
    auto *tableFontLabel = new QLabel(tr("Table &font:"), this);
    tableFontLabel->setBuddy(tableFontCombo);
    form->addRow(tableFontLabel, tableFontRow);
    checkFragmentsBox = new QCheckBox(tr("Check #&fragments"), this);
    checkFragmentsBox->setObjectName(QStringLiteral("checkFragmentsBox"));
    form->addRow(QString(), checkFragmentsBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                             | QDialogButtonBox::RestoreDefaults,
                                         this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton *restore = buttons->button(QDialogButtonBox::RestoreDefaults);
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Refills the fields and leaves the dialog open, so Cancel afterwards still discards the
    // defaults.
    connect(restore, &QPushButton::clicked, this, [this] { setPreferences(Preferences()); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Comes last because it writes to every field, and because the cookie file's check must
    // already be connected to judge the name the dialog opens with.
    setPreferences(preferences);
}

// Reads the fields as they stand, whether or not OK was pressed: the caller must look at the
// dialog's result before using the value.
Preferences SettingsDialog::preferences() const
{
    Preferences values;
    values.checksAtATime = checksSpinBox->value();
    values.crawlWorkers = crawlWorkersSpinBox->value();
    values.userAgent = userAgentEdit->text();
    values.transferTimeoutS = transferTimeoutSpinBox->value();
    values.overallTimeoutMin = overallTimeoutSpinBox->value();
    values.headers = nonBlankLines(headersEdit->toPlainText());
    values.headerHosts = nonBlankLines(headerHostsEdit->toPlainText());
    values.cookieFile = cookieFileEdit->text();
    values.insecure = insecureCheckBox->isChecked();
    values.followRedirects = followRedirectsCheckBox->isChecked();
    values.slowPageMs = slowPageSpinBox->value();
    // The entry's data is the enum value stored as an int, so it is cast back; the position in the
    // list plays no part.
    values.tableFace = Preferences::TableFace(tableFontCombo->currentData().toInt());
    values.tableFontSize = tableFontSizeSpinBox->value();
    values.checkFragments = checkFragmentsBox->isChecked();
    values.perHost = perHostSpinBox->value();
    values.hostDelayMs = hostDelaySpinBox->value();
    values.retries = retriesSpinBox->value();
    // The spin boxes keep their own ranges, but the free text fields have no such check here, so
    // the whole value is bounded once more.
    return values.bounded();
}

// Overwrites every field, including edits not yet accepted. The value is bounded first, so the
// fields show what preferences() would work from rather than raw out-of-range input.
void SettingsDialog::setPreferences(const Preferences &preferences)
{
    const Preferences values = preferences.bounded();
    checksSpinBox->setValue(values.checksAtATime);
    crawlWorkersSpinBox->setValue(values.crawlWorkers);
    userAgentEdit->setText(values.userAgent);
    transferTimeoutSpinBox->setValue(values.transferTimeoutS);
    overallTimeoutSpinBox->setValue(values.overallTimeoutMin);
    // The reverse of nonBlankLines(): the entries "A: 1" and "B: 2" become two lines, and an empty
    // list clears the editor.
    headersEdit->setPlainText(values.headers.join(QLatin1Char('\n')));
    headerHostsEdit->setPlainText(values.headerHosts.join(QLatin1Char('\n')));
    // A changed name emits textChanged, which brings the warning under the field up to date; an
    // unchanged one emits nothing and leaves the warning as it is.
    cookieFileEdit->setText(values.cookieFile);
    insecureCheckBox->setChecked(values.insecure);
    followRedirectsCheckBox->setChecked(values.followRedirects);
    slowPageSpinBox->setValue(values.slowPageMs);
    // Looks the face up by its data; findData() gives -1 for a value not in the list, which leaves
    // no entry selected.
    tableFontCombo->setCurrentIndex(tableFontCombo->findData(int(values.tableFace)));
    tableFontSizeSpinBox->setValue(values.tableFontSize);
    checkFragmentsBox->setChecked(values.checkFragments);
    perHostSpinBox->setValue(values.perHost);
    hostDelaySpinBox->setValue(values.hostDelayMs);
    retriesSpinBox->setValue(values.retries);
}
