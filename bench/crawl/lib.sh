# Shared by bench/crawl/run and bench/politeness/defaults: sourced, not run.
#   generate_site DIR PAGES     the crawl's generated site of PAGES pages under DIR

# Page 0 is /, page n is /p/n.html. Page n links to its tree children 2n+1 and 2n+2 (so every
# page is reachable), the rest of its 5 to 7 links go to pseudo-random pages. Links are written
# as absolute paths, as relative paths and with a fragment, as sites do.
generate_site() {
    local dir=$1 pages=$2
    mkdir -p "$dir/p"
    awk -v pages="$pages" -v dir="$dir" 'BEGIN {
        seed = 12345
        for (n = 0; n < pages; n++) {
            file = (n == 0) ? dir "/index.html" : dir "/p/" n ".html"
            printf "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Page %d</title>" \
                   "</head>\n<body><h1>Page %d</h1>\n<ul>\n", n, n > file
            want = 5 + n % 3
            got = 0
            for (c = 2 * n + 1; c <= 2 * n + 2 && got < want; c++) {
                if (c < pages) { link(file, n, c, got); got++ }
            }
            while (got < want) {
                seed = (seed * 1103515245 + 12345) % 2147483648
                link(file, n, int(seed / 65536) % pages, got)
                got++
            }
            printf "</ul>\n<p>", "" > file
            for (w = 0; w < 120; w++)
                printf "word%d ", (n + w) % 97 > file
            printf "</p>\n</body></html>\n" > file
            close(file)
        }
    }
    function link(file, from, to, k,    href) {
        if (to == 0)
            href = "/"
        else if (k % 3 == 1 && from > 0)
            href = to ".html"
        else if (k % 3 == 2)
            href = "/p/" to ".html#part"
        else
            href = "/p/" to ".html"
        printf "<li><a href=\"%s\">Page %d</a></li>\n", href, to > file
    }'
}
