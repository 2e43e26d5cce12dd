#pragma once

#include "settings/preferences.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// Settings > Preferences: edits a Preferences value. Restore Defaults puts the program's own
// values in the fields; only OK hands them back (through preferences()).
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(const Preferences &preferences, QWidget *parent = nullptr);

    // The fields' values, bounded().
    Preferences preferences() const;
    void setPreferences(const Preferences &preferences);

private:
    QSpinBox *checksSpinBox;
    QSpinBox *crawlWorkersSpinBox;
    QSpinBox *transferTimeoutSpinBox;
    QSpinBox *overallTimeoutSpinBox;
    QLineEdit *userAgentEdit;
    QPlainTextEdit *headersEdit;
    QPlainTextEdit *headerHostsEdit;
    QLineEdit *cookieFileEdit;
    QLabel *cookieFileProblem;      // shown while the named file cannot be read
    QCheckBox *insecureCheckBox;
    QCheckBox *followRedirectsCheckBox;
    QSpinBox *slowPageSpinBox;
    QComboBox *tableFontCombo;
    QSpinBox *tableFontSizeSpinBox;
    QCheckBox *checkFragmentsBox;
    QSpinBox *perHostSpinBox;
    QSpinBox *hostDelaySpinBox;
    QSpinBox *retriesSpinBox;
};
