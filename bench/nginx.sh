# Sourced by the benchmark scripts. With $dir, $ip, $port and $tport set:
# bench_certs makes a CA ($dir/ca.pem) and a leaf for localhost and $ip;
# bench_nginx WORKERS starts nginx (its pid appended to the array pids)
# serving $dir/root on $ip:$port and over TLS on $ip:$tport, with
# keep-alive, logging "$connection $connection_requests $ssl_session_reused
# "$request"" per request to $dir/nginx/access.log, and waits for its ports.
bench_certs() {
  ( cd "$dir" && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=BenchCA >/dev/null 2>&1 &&
    openssl req -newkey rsa:2048 -nodes -keyout key.pem -out leaf.csr -subj /CN=localhost >/dev/null 2>&1 &&
    printf 'subjectAltName=DNS:localhost,IP:%s\n' "$ip" > ext.cnf &&
    openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cert.pem -days 2 -extfile ext.cnf >/dev/null 2>&1 )
}

bench_wait_port() {
  for i in $(seq 100); do (exec 3<>/dev/tcp/$ip/$1) 2>/dev/null && break; sleep 0.05; done
}

bench_nginx() {
  local user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
  mkdir -p "$dir/nginx"
  cat > "$dir/nginx/nginx.conf" <<CONF
$user
daemon off; worker_processes $1; pid $dir/nginx/nginx.pid; error_log $dir/nginx/error.log;
events { worker_connections 1024; }
http {
  log_format conn '\$connection \$connection_requests \$ssl_session_reused "\$request"';
  access_log $dir/nginx/access.log conn;
  client_body_temp_path $dir/nginx/b; proxy_temp_path $dir/nginx/p; fastcgi_temp_path $dir/nginx/f;
  uwsgi_temp_path $dir/nginx/u; scgi_temp_path $dir/nginx/s;
  sendfile on; keepalive_requests 100000;
  server {
    listen $ip:$port; listen $ip:$tport ssl;
    ssl_certificate $dir/cert.pem; ssl_certificate_key $dir/key.pem;
    root $dir/root;
  }
}
CONF
  /usr/sbin/nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" & pids+=($!)
  bench_wait_port "$port"
  bench_wait_port "$tport"
}
