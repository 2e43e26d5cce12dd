/*
 * Checks which hosts a request may carry the user's headers and cookies to, how such a request is
 * built, and how a typed header line is normalised or refused. Each _data method fills the table
 * for the slot of the same name, and Qt Test runs that slot once per row. The slots share no
 * state: hosts go into a fresh Net::SiteAccess through addHost or addHosts, and the host rule or
 * the request builder is then asked about one address.
 */
#include "net/siteaccess.h"

#include <QTest>

// The rule that keeps extra headers and cookies to the hosts the user gave: which address a
// request may carry them to, what a user's header line is read as, and the request built.
class tst_SiteAccess : public QObject
{
    Q_OBJECT

private slots:
    void reachesGivenHost_data();
    void reachesGivenHost();
    void addHosts();
    void accessRequest_data();
    void accessRequest();
    void headerLine_data();
    void headerLine();
};

void tst_SiteAccess::reachesGivenHost_data()
{
    QTest::addColumn<QStringList>("given");     // addresses or host names
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reaches");
    const QStringList site{QStringLiteral("https://stage.example.com/start")};
    QTest::newRow("same host") << site << "https://stage.example.com/other?q=1" << true;
    // Only the host counts: an https address given without a port also covers http on port 8080.
    QTest::newRow("other scheme and port") << site << "http://stage.example.com:8080/" << true;
    QTest::newRow("case") << site << "HTTPS://STAGE.Example.COM/" << true;
    // A final dot writes the same host as a fully qualified name, so both spellings must compare
    // equal.
    QTest::newRow("trailing dot") << site << "https://stage.example.com./" << true;
    QTest::newRow("a subdomain") << site << "https://cdn.stage.example.com/" << false;
    QTest::newRow("the parent domain") << site << "https://example.com/" << false;
    // This host ends with the very text "stage.example.com", so a plain suffix comparison would
    // wrongly match it.
    QTest::newRow("a look-alike ending") << site << "https://notstage.example.com/" << false;
    // What stands before the @ is user information, so the host of this address is evil.test.
    QTest::newRow("the host as user name") << site << "https://stage.example.com@evil.test/"
                                           << false;
    QTest::newRow("the host in the path") << site << "https://evil.test/stage.example.com"
                                          << false;
    // Without a scheme the requested address has no host to compare. The same text is accepted as
    // a given entry, as the bare-name rows show.
    QTest::newRow("no host") << site << "stage.example.com" << false;
    QTest::newRow("none given") << QStringList() << "https://stage.example.com/" << false;
    QTest::newRow("a bare host name") << QStringList{"Stage.Example.com"}
                                      << "http://stage.example.com/x" << true;
    // A generic URL parse would take the text before the colon as a scheme. Here it must be read
    // as a host, and the port dropped.
    QTest::newRow("a bare host name with a port") << QStringList{"stage.example.com:8443"}
                                                  << "https://stage.example.com/" << true;
    QTest::newRow("a bare IPv6 address") << QStringList{"[::1]"} << "http://[::1]:8080/"
                                         << true;
    QTest::newRow("a bare name, another host") << QStringList{"stage.example.com"}
                                               << "http://example.com/" << false;
    // The Unicode name and its punycode form are one host, so both have to be brought to the same
    // form before they are compared.
    QTest::newRow("an international name") << QStringList{"http://bücher.example/"}
                                           << "http://xn--bcher-kva.example/a" << true;
    QTest::newRow("the loopback address") << QStringList{"http://127.0.0.1:8000/"}
                                          << "http://127.0.0.1:9000/" << true;
    QTest::newRow("loopback, by name") << QStringList{"http://127.0.0.1:8000/"}
                                       << "http://localhost:8000/" << false;
    QTest::newRow("credentials in the given address") << QStringList{"http://u:p@host.test/"}
                                                      << "http://host.test/" << true;
}

void tst_SiteAccess::reachesGivenHost()
{
    QFETCH(QStringList, given);
    QFETCH(QString, address);
    QFETCH(bool, reaches);
    Net::SiteAccess access;
    access.addHosts(given);
    QCOMPARE(Net::reachesGivenHost(access, address), reaches);
    // One by one, the same.
    Net::SiteAccess each;
    for (const QString &text : qAsConst(given))
        each.addHost(text);
    // Comparing the whole sets shows a difference between the two ways of adding that a single yes
    // or no could hide.
    QCOMPARE(each.hosts, access.hosts);
}

// A list of many addresses on few hosts: each host once, and what is no address adds nothing.
void tst_SiteAccess::addHosts()
{
    QStringList addresses;
    // Gives 2,000 addresses on two hosts; B.test must end up in lower case, without its port.
    for (int i = 0; i < 1000; ++i)
        addresses << QStringLiteral("http://a.test/page/%1").arg(i)
                  << QStringLiteral("https://B.test:8443/?p=%1").arg(i);
    // A fragment right after the host does not hide c.test. Blank text and an address with an
    // empty host must not leave an empty entry in the set.
    addresses << QStringLiteral("http://c.test#top") << QStringLiteral("   ")
              << QStringLiteral("http:///no-host");
    Net::SiteAccess access;
    access.addHosts(addresses);
    QCOMPARE(access.hosts, (QSet<QString>{"a.test", "b.test", "c.test"}));
}

void tst_SiteAccess::accessRequest_data()
{
    QTest::addColumn<QString>("address");
    // Whether the headers and the cookie file are expected in the request.
    QTest::addColumn<bool>("credentials");
    QTest::newRow("given host") << "http://stage.test/a" << true;
    QTest::newRow("another host") << "http://cdn.test/a" << false;
}

void tst_SiteAccess::accessRequest()
{
    QFETCH(QString, address);
    QFETCH(bool, credentials);
    Net::SiteAccess access;
    access.headers = {"X-Token: 1"};
    access.cookieFile = QStringLiteral("/tmp/cookies.txt");
    access.insecure = true;
    access.addHost(QStringLiteral("stage.test"));
    const Net::Request request =
        Net::accessRequest(access, address, Net::Method::Head, "agent/1");
    QCOMPARE(request.address, address);
    QCOMPARE(request.method, Net::Method::Head);
    QCOMPARE(request.userAgent, QByteArray("agent/1"));
    // For another host both must be empty, while the address, method and user agent above are
    // passed on in either case.
    QCOMPARE(request.headers, credentials ? access.headers : QList<QByteArray>());
    QCOMPARE(request.cookieFile, credentials ? access.cookieFile : QString());
    QVERIFY(request.insecure);      // the certificate rule holds for every host

    // The default access builds the request a default one is.
    const Net::Request plain = Net::accessRequest({}, address, Net::Method::Get, {});
    QVERIFY(plain.headers.isEmpty());
    QVERIFY(plain.cookieFile.isEmpty());
    QVERIFY(!plain.insecure);
}

void tst_SiteAccess::headerLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");       // empty: refused
    QTest::newRow("plain") << "X-Token: abc" << QByteArray("X-Token: abc");
    // The space before the colon would belong to the name, so the line is refused; outer spaces
    // alone are trimmed, as in the "trimmed" row.
    QTest::newRow("spaces around") << "  X-Token :  abc def  " << QByteArray();
    // An accepted line is rebuilt as name, colon, one space and value, so "X-Empty:" below gains a
    // space too.
    QTest::newRow("no space after the colon") << "X-Token:abc" << QByteArray("X-Token: abc");
    QTest::newRow("trimmed") << "  Authorization: Basic dTpw  "
                             << QByteArray("Authorization: Basic dTpw");
    // The first colon ends the name; later ones belong to the value.
    QTest::newRow("colon in the value") << "X-Url: http://a/" << QByteArray("X-Url: http://a/");
    QTest::newRow("empty value") << "X-Empty:" << QByteArray("X-Empty: ");
    QTest::newRow("no colon") << "X-Token abc" << QByteArray();
    QTest::newRow("no name") << ": abc" << QByteArray();
    QTest::newRow("space in the name") << "X Token: abc" << QByteArray();
    // A break inside the text would start a second header in the request, so the whole text is
    // refused, not cut at the break.
    QTest::newRow("line break") << "X-A: 1\r\nX-B: 2" << QByteArray();
    QTest::newRow("UTF-8 value") << "X-Name: Ёж" << QByteArray("X-Name: Ёж");
}

void tst_SiteAccess::headerLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    QString problem;
    QCOMPARE(Net::headerLine(text, &problem), line);
    // A reason is given exactly when the line is refused.
    QCOMPARE(problem.isEmpty(), !line.isEmpty());
    // The reason never repeats the value, which may be a secret.
    QVERIFY2(!problem.contains(QLatin1String("abc")), qPrintable(problem));
}

// A core application is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_SiteAccess)
#include "tst_siteaccess.moc"
