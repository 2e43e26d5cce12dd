/*
 * Offers two combo boxes and a text field and bundles what they show into a RowFilter::Filter. The
 * constructor stores enum values as item data and filter() reads them back on demand, so no second
 * copy of the choice has to be kept in step. A change in a box emits filterChanged() without
 * arguments, which leaves a listener to ask filter(). The slow threshold is the exception: it
 * lives in slowMs and shows only in the label of the Slow entry.
 */
#include "mainwindow/filterbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <utility>

using RowFilter::Finding;
using RowFilter::Status;

FilterBar::FilterBar(QWidget *parent)
    : QWidget(parent), statusBox(new QComboBox(this)), findingBox(new QComboBox(this)),
      textBox(new QLineEdit(this))
{
    setObjectName(QStringLiteral("filterBar"));
    statusBox->setObjectName(QStringLiteral("statusFilter"));
    findingBox->setObjectName(QStringLiteral("findingFilter"));
    textBox->setObjectName(QStringLiteral("filterText"));

    const std::pair<const char *, Status> statuses[] = {
        {QT_TR_NOOP("All"), Status::All},
        {QT_TR_NOOP("Not checked"), Status::NotChecked},
        {"2xx", Status::Success},
        {"3xx", Status::Redirect},
        {"4xx", Status::ClientError},
        {"5xx", Status::ServerError},
        {"ERROR", Status::Error},
        {QT_TR_NOOP("Any error (4xx, 5xx, ERROR)"), Status::AnyError},
    };
    // The enum value travels as the item's data, so entries can be reordered or translated without
    // touching filter(). QT_TR_NOOP only marks a text for translation; tr() looks it up here.
    for (const auto &status : statuses)
        statusBox->addItem(tr(status.first), int(status.second));

    const std::pair<const char *, Finding> findings[] = {
        {QT_TR_NOOP("Any"), Finding::Any},
        {QT_TR_NOOP("Duplicates"), Finding::Duplicates},
        {QT_TR_NOOP("MORE THAN ONE!"), Finding::MoreThanOne},
        {QT_TR_NOOP("Missing title"), Finding::MissingTitle},
        {QT_TR_NOOP("Missing h1"), Finding::MissingH1},
        {QT_TR_NOOP("Missing description"), Finding::MissingDescription},
        {QT_TR_NOOP("robots has noindex"), Finding::NoIndex},
        {QT_TR_NOOP("canonical not the row's own address"), Finding::ForeignCanonical},
        {QT_TR_NOOP("Redirect chain (2 or more hops)"), Finding::RedirectChain},
        {QT_TR_NOOP("Redirect loop"), Finding::RedirectLoop},
        {QT_TR_NOOP("Redirect to an error (4xx, 5xx, ERROR)"), Finding::RedirectToError},
        {QT_TR_NOOP("https to http"), Finding::HttpsToHttp},
        {QT_TR_NOOP("Broken #fragment"), Finding::BrokenFragment},
        {QT_TR_NOOP("In the sitemap, linked from no page"), Finding::SitemapOrphan},
        {QT_TR_NOOP("Not in the sitemap"), Finding::NotInSitemap},
    };
    for (const auto &finding : findings)
        findingBox->addItem(tr(finding.first), int(finding.second));
    // Added without a text because its label carries the threshold. setSlowMs() finds the entry by
    // its data, so it has to run after this line; called with the unchanged slowMs it writes the
    // label and emits nothing.
    findingBox->addItem(QString(), int(Finding::Slow));
    setSlowMs(slowMs);
    findingBox->addItem(tr("Changed since the saved results"), int(Finding::ChangedSinceSaved));

    textBox->setPlaceholderText(tr("Address or page text"));
    textBox->setClearButtonEnabled(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *statusLabel = new QLabel(tr("Status:"), this);
    statusLabel->setBuddy(statusBox);
    auto *findingLabel = new QLabel(tr("Findings:"), this);
    findingLabel->setBuddy(findingBox);
    auto *textLabel = new QLabel(tr("Text:"), this);
    textLabel->setBuddy(textBox);
    layout->addWidget(statusLabel);
    layout->addWidget(statusBox);
    layout->addWidget(findingLabel);
    layout->addWidget(findingBox);
    layout->addWidget(textLabel);
    layout->addWidget(textBox, 1);

    // Connected after the boxes are filled: the first addItem() moves the current index from -1 to
    // 0, which would otherwise already emit filterChanged().
    connect(statusBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FilterBar::filterChanged);
    connect(findingBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FilterBar::filterChanged);
    connect(textBox, &QLineEdit::textChanged, this, &FilterBar::filterChanged);
}

RowFilter::Filter FilterBar::filter() const
{
    RowFilter::Filter filter;
    filter.status = Status(statusBox->currentData().toInt());
    filter.finding = Finding(findingBox->currentData().toInt());
    filter.text = textBox->text();
    filter.slowMs = slowMs;
    return filter;
}

void FilterBar::focusText()
{
    textBox->setFocus(Qt::ShortcutFocusReason);
    textBox->selectAll();
}

void FilterBar::setSlowMs(int ms)
{
    const bool changed = ms != slowMs;
    // Stored before the signal below, so a listener that calls filter() from it gets the new
    // threshold.
    slowMs = ms;
    const int slow = findingBox->findData(int(Finding::Slow));
    findingBox->setItemText(slow, tr("Slow (over %1 ms)").arg(ms));
    // Going from 2000 to 3000 ms with Slow picked changes which rows match while the combo box's
    // index stays put, so its own signal would not report it.
    if (changed && findingBox->currentIndex() == slow)
        emit filterChanged();
}
