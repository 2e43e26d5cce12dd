# Shared by the benchmark scripts: sourced, not run.
#   bench_setup PACKAGES...     install missing Debian packages and build the project
#   nginx_start DIR PORT        serve DIR on 127.0.0.1:PORT with a private config and pid file
#   nginx_stop                  stop that nginx (also done on exit)
#   peak_rss_kb CMD...          run CMD, print its peak RSS in kB on stderr as "peak_rss_kb N"

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BENCH_BUILD="$BENCH_ROOT/build"

bench_setup() {
    EXTRA_PACKAGES="$* nginx-light time" "$BENCH_ROOT/scripts/setup"
}

NGINX_DIR=
nginx_start() {
    local root=$1 port=$2
    NGINX_DIR=$(mktemp -d)
    mkdir -p "$NGINX_DIR/tmp"
    cat > "$NGINX_DIR/nginx.conf" <<CONF
worker_processes 2;
pid $NGINX_DIR/nginx.pid;
error_log $NGINX_DIR/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    include /etc/nginx/mime.types;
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
