#include "hostilepages.h"

namespace HostilePages {

QByteArray head()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><title>Hostile</title>"
                             "<meta name=description content=Bounded></head><body><h1>Top</h1>");
}

QByteArray repeated(const char *piece, int times)
{
    const QByteArray one(piece);
    QByteArray page = head();
    page.reserve(page.size() + one.size() * times);
    for (int i = 0; i < times; ++i)
        page += one;
    return page;
}

QVector<Page> all()
{
    return {
        {"nested-spans-300k", [] { return repeated("<span>", 300000); }},
        {"nested-divs-80k", [] { return repeated("<div>", 80000); }},
        {"unclosed-spans-40k", [] { return repeated("<span>x", 40000); }},
        {"attributes-1m", [] {
             QByteArray page = head() + "<div";
             for (int i = 0; i < 1000000; ++i)
                 page += " a" + QByteArray::number(i, 36);
             return page + "></div>";
         }},
        {"text-node-50mb", [] { return head() + "<p>" + QByteArray(50 * 1000 * 1000, 'a'); }},
        {"template-nesting", [] { return repeated("<div>", 100000).replace("<h1>Top</h1>",
                                                                        "<h1>Top</h1><template>"); }},
        {"svg-nesting", [] { return repeated("<g>", 100000).replace("<h1>Top</h1>",
                                                                  "<h1>Top</h1><svg>"); }},
        {"list-items-after-spans", [] {
             return repeated("<span>", 4000) + repeated("<li></li>", 200000).mid(head().size());
         }},
        {"end-tags-after-spans", [] {
             return repeated("<span>", 4000) + repeated("</div>", 300000).mid(head().size());
         }},
        {"breaks-16mb", [] { return repeated("<br>", 4 * 1024 * 1024); }},
        {"reopened-formatting", [] { return repeated("<i>x<a>y", 100000); }},
        {"unknown-end-tags", [] { return repeated("<y><z></y>", 100000); }},
        {"nested-tables", [] { return repeated("<table><tr><td>", 50000); }},
        {"nested-lists", [] { return repeated("<ul><li>", 50000); }},
        {"attributes-1000-each", [] {
             QByteArray element = "<i";
             for (int i = 0; i < 1000; ++i)
                 element += " a" + QByteArray::number(i, 36);
             element += ">x</i>";
             return repeated(element.constData(), 4000);
         }},
    };
}

} // namespace HostilePages
