# Shared by the benchmark scripts: sourced, not run.
#   bench_setup PACKAGES...     install missing Debian packages and build the benchmarks
#                               (RelWithDebInfo) into $BENCH_BUILD, by default build-bench/
#   bench_build TARGET...       configure $BENCH_BUILD if need be and build just these targets
#                               (the packages for it: BENCH_BUILD_PACKAGES)
#   nginx_start DIR PORT [CONF] serve DIR on 127.0.0.1:PORT with a private config and pid file;
#                               CONF, when given, goes into the http block (more servers, a log
#                               format), and $NGINX_ACCESS_LOG (default: off) is its access_log
#   nginx_stop                  stop that nginx (also done on exit)
#   peak_rss_kb CMD...          run CMD, print its peak RSS in kB on stderr as "peak_rss_kb N"
#   NPM                         "npm" when npm is missing (a package for bench_setup), else empty
#   install_linkinator          npm install linkinator under the build dir, once; $LINKINATOR
#   run_linkinator URL CSV      linkinator --recurse --concurrency 2 from URL, its CSV report
#                               into CSV; sets l_secs l_user l_sys l_rss (wall, CPU, peak RSS)
#   curl_config LIST [get|head] [LINE...]
#                               a curl config with one GET to /dev/null for each address of LIST
#                               (with "head": a HEAD, then a GET), each writing out its new
#                               connections and its status; each LINE (a config option, such as
#                               'cacert = "FILE"') is given to every transfer, since options
#                               end at each "next"
#   run_curl CONFIG [OPTION...] curl --parallel --parallel-max 2 over CONFIG; sets c_secs c_user
#                               c_sys c_rss (wall, CPU, peak RSS), c_ok (answers with status 200)
#                               and c_conns (connections it opened)
#   rate N SECONDS, ratio A B,  small arithmetic for the reports
#   sum A B

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BENCH_BUILD=${BENCH_BUILD:-$BENCH_ROOT/build-bench}

# What building the benchmarks needs; bench_setup adds what the scripts run beside them.
BENCH_BUILD_PACKAGES=(g++ cmake make pkg-config qtbase5-dev libgumbo-dev zlib1g-dev
                      libcurl4-openssl-dev)
bench_setup() {
    "$BENCH_ROOT/scripts/install-missing" "${BENCH_BUILD_PACKAGES[@]}" curl nginx-light time "$@"
    bench_build bench_lists bench_crawl bench_sitemaps bench_check bench_metadata \
        bench_hostile_pages
}

bench_build() {
    if [[ ! -f "$BENCH_BUILD/CMakeCache.txt" ]]; then
        cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBRINDLEWICK_BENCH=ON >/dev/null
    fi
    local log="$BENCH_BUILD/bench-build.log"
    if ! cmake --build "$BENCH_BUILD" -j"$(nproc)" --target "$@" >"$log" 2>&1; then
        cat "$log"
        echo "Build failed (log: $log)" >&2
        exit 1
    fi
}

NGINX_DIR=
nginx_start() {
    local root=$1 port=$2 conf=${3:-}
    NGINX_DIR=$(mktemp -d)
    mkdir -p "$NGINX_DIR/tmp"
    cat > "$NGINX_DIR/nginx.conf" <<CONF
worker_processes 2;
pid $NGINX_DIR/nginx.pid;
error_log $NGINX_DIR/error.log warn;
events { worker_connections 4096; }
http {
    include /etc/nginx/mime.types;
$conf
    access_log ${NGINX_ACCESS_LOG:-off};
    client_body_temp_path $NGINX_DIR/tmp;
    proxy_temp_path $NGINX_DIR/tmp;
    fastcgi_temp_path $NGINX_DIR/tmp;
    uwsgi_temp_path $NGINX_DIR/tmp;
    scgi_temp_path $NGINX_DIR/tmp;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$port;
        root $root;
        location / { try_files \$uri \$uri/index.html =404; }
    }
}
CONF
    nginx -c "$NGINX_DIR/nginx.conf" -p "$NGINX_DIR" 2>/dev/null
    trap nginx_stop EXIT
    for _ in $(seq 50); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && return 0
        (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nginx did not start" >&2
    return 1
}

nginx_stop() {
    if [[ -n "$NGINX_DIR" && -f "$NGINX_DIR/nginx.pid" ]]; then
        kill "$(cat "$NGINX_DIR/nginx.pid")" 2>/dev/null || true
        sleep 0.2
        rm -rf "$NGINX_DIR"
        NGINX_DIR=
    fi
}

peak_rss_kb() {
    /usr/bin/time -f "peak_rss_kb %M cpu_s %U+%S wall_s %e" "$@"
}

# npm may come with a Node.js of its own, which Debian's npm package would conflict with.
NPM=
command -v npm >/dev/null || NPM=npm

# linkinator goes into the build tree, installed once (shared by the benchmarks that use it).
LINKINATOR="$BENCH_BUILD/bench-npm/node_modules/.bin/linkinator"
install_linkinator() {
    if [[ ! -x "$LINKINATOR" ]]; then
        mkdir -p "$BENCH_BUILD/bench-npm"
        npm install --prefix "$BENCH_BUILD/bench-npm" --no-audit --no-fund --loglevel=error \
            linkinator >/dev/null 2>&1 || echo "linkinator could not be installed: left out"
    fi
}

run_linkinator() {
    /usr/bin/time -f "%e %U %S %M" -o "$2.time" \
        "$LINKINATOR" "$1" --recurse --concurrency 2 --format csv >"$2" 2>/dev/null || true
    read -r l_secs l_user l_sys l_rss < <(tail -n 1 "$2.time")
}

curl_config() {
    local list=$1 mode=${2:-get} out='write-out = "%{num_connects} %{http_code}\\n"' extra
    shift $(($# < 2 ? $# : 2))
    extra=$(printf '%s\n' "silent" "$out" "$@")
    awk -v head="$mode" -v extra="$extra" '
        function transfer(url, method) {
            if (n++) print "next"
            print "url = \"" url "\""
            print "output = \"/dev/null\""
            if (method == "head") print "head"
            print extra
        }
        NF { if (head == "head") transfer($1, "head"); transfer($1, "get") }' "$list"
}

run_curl() {
    local config=$1
    shift
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f "%U %S %M" -o "$config.time" \
        curl -s --parallel --parallel-max 2 "$@" -K "$config" >"$config.out" 2>/dev/null || true
    end=$(date +%s.%N)
    c_secs=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    read -r c_user c_sys c_rss < <(tail -n 1 "$config.time")
    read -r c_conns c_ok < <(awk '{ n += $1 } $2 == 200 { ok++ } END { print n + 0, ok + 0 }' \
        "$config.out")
}

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "n/a" }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
