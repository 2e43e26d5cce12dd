/*
 * Feeds hand-made page links to a LinkInventory and compares what it answers about them: links out
 * of a page, links into an address, counts of links and addresses, and fragments their target
 * pages lack. The helper functions build the links and flatten the answers into string lists, so
 * that one comparison covers both content and order. Each test makes its own inventory, and pages
 * are recorded before it is queried. Fragment checks also need the names of the target page, which
 * are handed over separately from its links.
 */
#include "jobs/linkinventory.h"

#include <QTest>

// The link inventory as a plain value: what it gives back of the links recorded, and the
// fragment rules, without a crawl.
class tst_LinkInventory : public QObject
{
    Q_OBJECT

private slots:
    void inlinksAndOutlinks();
    void pageRecordedOnce();
    // Qt Test runs this slot before checkedFragment() and then calls that test once for each row
    // added here.
    void checkedFragment_data();
    void checkedFragment();
    void missingFragments();
    void compactAddresses();
};

namespace {

// The default fragment is a null string, meaning the link has none; passing "" makes an empty but
// non-null one, as in href="/a#". The inventory must keep the two apart.
PageLink link(const QString &target, const QString &fragment = QString(),
              LinkKind kind = LinkKind::Anchor, const QString &text = QString())
{
    PageLink made;
    made.target = target;
    made.fragment = fragment;
    made.kind = kind;
    made.onSite = true;
    made.text = text;
    return made;
}

PageLink sameDocument(const QString &page, const QString &fragment)
{
    PageLink made = link(page, fragment);
    made.sameDocument = true;
    return made;
}

// One entry for each link, not each page: a page that links twice appears twice.
QStringList sources(const QVector<LinkInventory::Link> &links)
{
    QStringList list;
    for (const LinkInventory::Link &link : links)
        list << link.source;
    return list;
}

// Tests isNull() rather than isEmpty(), so a link to "/a" with an empty fragment comes out as
// "/a#" and one without a fragment as "/a".
QStringList targets(const QVector<LinkInventory::Link> &links)
{
    QStringList list;
    for (const LinkInventory::Link &link : links)
        list << link.target + (link.fragment.isNull() ? QString() : "#" + link.fragment);
    return list;
}

} // namespace

void tst_LinkInventory::inlinksAndOutlinks()
{
    LinkInventory inventory;
    PageLink away = link("http://other/", QString(), LinkKind::Anchor, "Other");
    away.nofollow = true;
    away.onSite = false;
    // "/" links to "/a" twice, first without a fragment and last with an empty one, so that the
    // counts below can tell links from linking pages.
    inventory.addPage("/", {link("/a", QString(), LinkKind::Anchor, "A"), link("/b", "x"),
                            link("/i.png", QString(), LinkKind::Image, "alt"), away,
                            link("/a", "")});
    inventory.addPage("/b", {link("/a"), link("/")});
    inventory.addPage("/a", {});
    inventory.addPage("/c", {link("/a")});

    QCOMPARE(targets(inventory.outlinks("/")),
             (QStringList{"/a", "/b#x", "/i.png", "http://other/", "/a#"}));
    const QVector<LinkInventory::Link> out = inventory.outlinks("/");
    QCOMPARE(out.at(0).text, QStringLiteral("A"));
    QCOMPARE(out.at(2).kind, LinkKind::Image);
    QCOMPARE(out.at(3).nofollow, true);
    QCOMPARE(out.at(4).fragment.isEmpty() && !out.at(4).fragment.isNull(), true);
    QCOMPARE(out.at(1).text, QString());
    QCOMPARE(inventory.outlinks("/a").size(), 0);
    // An address never recorded gives an empty list, just like "/a", which was recorded with no
    // links.
    QCOMPARE(inventory.outlinks("/nowhere").size(), 0);

    QCOMPARE(sources(inventory.inlinks("/a")), (QStringList{"/", "/", "/b", "/c"}));
    QCOMPARE(inventory.inlinkCount("/a"), 4);
    // The pages behind the four links above, with "/" named once although it holds two of them.
    QCOMPARE(inventory.linkedFrom("/a"), (QStringList{"/", "/b", "/c"}));
    QCOMPARE(inventory.linkedFrom("/"), QStringList{"/b"});
    QCOMPARE(inventory.inlinkCount("/c"), 0);
    QCOMPARE(inventory.linkedFrom("/nowhere"), QStringList());
    // Links are counted with their repeats: 5 from "/", 2 from "/b", none from "/a" and 1 from
    // "/c".
    QCOMPARE(inventory.edgeCount(), 8);
    QCOMPARE(inventory.addressCount(), 6);
}

// A page crawled again in a later scan is not recorded twice.
void tst_LinkInventory::pageRecordedOnce()
{
    LinkInventory inventory;
    QVERIFY(!inventory.hasPage("/"));
    inventory.addPage("/", {link("/a")});
    // The second list is dropped whole, not merged: its new link to "/b" is not recorded either.
    inventory.addPage("/", {link("/a"), link("/b")});
    QVERIFY(inventory.hasPage("/"));
    // Being the target of a link does not make an address a recorded page.
    QVERIFY(!inventory.hasPage("/a"));
    QCOMPARE(inventory.edgeCount(), 1);
    QCOMPARE(inventory.inlinkCount("/a"), 1);
    QCOMPARE(inventory.inlinkCount("/b"), 0);
}

void tst_LinkInventory::checkedFragment_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("found");        // among "part", "café", "a b", "Top"

    QTest::newRow("a name") << "part" << true << true;
    QTest::newRow("another name") << "parts" << true << false;
    QTest::newRow("case matters") << "Part" << true << false;
    QTest::newRow("percent-encoded UTF-8") << "caf%C3%A9" << true << true;
    QTest::newRow("as written, not encoded") << QString::fromUtf8("caf\xc3\xa9") << true << true;
    QTest::newRow("encoded space") << "a%20b" << true << true;
    // Rows that are not checked also expect found to be false: fragmentFound() looks only at the
    // names and makes no exception for them.
    QTest::newRow("empty: the page itself") << "" << false << false;
    QTest::newRow("top") << "top" << false << false;
    QTest::newRow("Top is a name") << "Top" << true << true;
    QTest::newRow("hashbang") << "!/route" << false << false;
    QTest::newRow("script route") << "/users/1" << false << false;
}

void tst_LinkInventory::checkedFragment()
{
    QFETCH(QString, fragment);
    QFETCH(bool, checked);
    QFETCH(bool, found);
    const QSet<QString> names{"part", QString::fromUtf8("caf\xc3\xa9"), "a b", "Top"};
    QCOMPARE(LinkInventory::isCheckedFragment(fragment), checked);
    QCOMPARE(LinkInventory::fragmentFound(fragment, names), found);
}

// A fragment is looked for in the page it names (a fragment alone: the page it is on) once
// that page's names are known; pages read without names are not judged.
void tst_LinkInventory::missingFragments()
{
    LinkInventory inventory;
    // Only "gone" and "lost" should be reported. "part" and "here" exist, "!x" and "top" are not
    // checked, "/c" has no names recorded, and the last link has no fragment.
    inventory.addPage("/", {link("/b", "part"), link("/b", "gone"), sameDocument("/", "here"),
                            sameDocument("/", "lost"), link("/b", "gone"), link("/b", "!x"),
                            link("/c", "anything"), link("/b", "top"), link("/b")});
    // The names of "/" hold only "here", so looking "mine" up by the link's target would wrongly
    // report it.
    inventory.addPage("/p", {sameDocument("/", "mine")});
    inventory.setAnchors("/", {"here"});
    inventory.setAnchors("/b", {"part"});
    inventory.setAnchors("/p", {"mine"});
    QVERIFY(inventory.hasAnchors("/b"));
    QVERIFY(!inventory.hasAnchors("/c"));
    using Missing = LinkInventory::MissingFragment;
    // "/b#gone" is linked twice but reported once, in the place of its first link.
    QCOMPARE(inventory.missingFragments("/"),
             (QVector<Missing>{{"/b", "gone"}, {"/", "lost"}}));
    // "/p"'s fragment alone names a part of "/p", whatever its target entry is.
    QCOMPARE(inventory.missingFragments("/p"), QVector<Missing>());
    QCOMPARE(inventory.missingFragments("/b"), QVector<Missing>());
}

// Each address is held once however many links name it (the memory is bench/inventory's).
void tst_LinkInventory::compactAddresses()
{
    LinkInventory inventory;
    QVector<PageLink> links;
    for (int i = 0; i < 50; ++i)
        links << link(QStringLiteral("https://www.example.com/page/%1").arg(i), QString(),
                      LinkKind::Anchor, "Read more");
    // Every page carries the same 50 links, itself included, so pages and targets are the same 50
    // addresses while the links come to 50 x 50 = 2500.
    for (int page = 0; page < 50; ++page)
        inventory.addPage(QStringLiteral("https://www.example.com/page/%1").arg(page), links);
    QCOMPARE(inventory.addressCount(), 50);
    QCOMPARE(inventory.edgeCount(), 2500);
    QCOMPARE(inventory.inlinks("https://www.example.com/page/7").last().text,
             QStringLiteral("Read more"));
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_LinkInventory)
#include "tst_linkinventory.moc"
