# Shared by bench/check-throughput, bench/idle-cpu and bench/big-table: sourced, not run.
#   generate_pages DIR N        N pages of about 12 KB, as DIR/p/K.html and the same bytes as
#                               DIR/t/K.txt (served as text/plain: no metadata step)
#   conn_sampler_start PORT     count established connections to PORT every 20 ms
#   conn_sampler_stop           print the most seen at once
#   field NAME LINE             the value after NAME in a bench_check line
#   slowserver_start PORT MS    check/slowserver.py on 127.0.0.1:PORT, every answer after MS ms
#   slowserver_stop             stop it (the scripts do it on exit)
#   slowserver_peak PORT        the most requests it had in flight at once since the last call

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

field() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }' <<<"$2"; }

SLOWSERVER_PID=
slowserver_start() {
    local port=$1 delay=$2
    /usr/bin/python3 "$BENCH_ROOT/bench/check/slowserver.py" "$port" "$delay" &
    SLOWSERVER_PID=$!
    for _ in $(seq 50); do
        curl -s -o /dev/null "http://127.0.0.1:$port/links/0" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "slowserver did not start" >&2
    return 1
}
slowserver_stop() {
    [[ -n "$SLOWSERVER_PID" ]] && kill "$SLOWSERVER_PID" 2>/dev/null || true
    SLOWSERVER_PID=
}
slowserver_peak() { curl -s "http://127.0.0.1:$1/peak"; }
