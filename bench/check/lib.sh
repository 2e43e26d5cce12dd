# Shared by bench/check-throughput, bench/idle-cpu and bench/big-table: sourced, not run.
#   generate_pages DIR N        N pages of about 12 KB, as DIR/p/K.html and the same bytes as
#                               DIR/t/K.txt (served as text/plain: no metadata step)
#   conn_sampler_start PORT     count established connections to PORT every 20 ms
#   conn_sampler_stop           print the most seen at once
#   rate N SECONDS, ratio A B   small arithmetic for the reports
#   field NAME LINE             the value after NAME in a bench_check line

generate_pages() {
    local dir=$1 pages=$2
    mkdir -p "$dir/p" "$dir/t"
    awk -v pages="$pages" -v dir="$dir" 'BEGIN {
        for (n = 0; n < pages; n++) {
            page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n" \
                   "<title>Product page " n " of the shop</title>\n" \
                   "<meta name=\"description\" content=\"Everything about item " n ", in stock\">\n" \
                   "<meta name=\"keywords\" content=\"item " n ", shop, bench\">\n" \
                   "<meta name=\"robots\" content=\"index, follow\">\n" \
                   "<link rel=\"canonical\" href=\"/p/" n ".html\">\n</head>\n<body>\n" \
                   "<h1>Item " n "</h1>\n"
            for (para = 0; para < 38; para++) {
                page = page "<p>"
                for (w = 0; w < 60; w++)
                    page = page "w" ((n * 7 + para * 13 + w) % 997) " "
                page = page "</p>\n"
            }
            page = page "</body></html>\n"
            html = dir "/p/" n ".html"
            text = dir "/t/" n ".txt"
            printf "%s", page > html
            printf "%s", page > text
            close(html)
            close(text)
        }
    }'
}

CONN_SAMPLER_PID=
CONN_SAMPLER_FILE=
conn_sampler_start() {
    local port=$1
    CONN_SAMPLER_FILE=$(mktemp)
    (while :; do
        ss -Htn state established "( sport = :$port )" 2>/dev/null | wc -l
        sleep 0.02
    done >"$CONN_SAMPLER_FILE") &
    CONN_SAMPLER_PID=$!
}

conn_sampler_stop() {
    kill "$CONN_SAMPLER_PID" 2>/dev/null || true
    wait "$CONN_SAMPLER_PID" 2>/dev/null || true
    sort -n "$CONN_SAMPLER_FILE" | tail -n 1
    rm -f "$CONN_SAMPLER_FILE"
}

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "n/a" }'; }
field() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }' <<<"$2"; }

# linkinator goes into the build tree, installed once (shared with the crawl benchmark).
LINKINATOR="$BENCH_BUILD/bench-npm/node_modules/.bin/linkinator"
install_linkinator() {
    if [[ ! -x "$LINKINATOR" ]]; then
        mkdir -p "$BENCH_BUILD/bench-npm"
        npm install --prefix "$BENCH_BUILD/bench-npm" --no-audit --no-fund --loglevel=error \
            linkinator >/dev/null 2>&1 || echo "linkinator could not be installed: left out"
    fi
}
