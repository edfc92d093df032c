# A loopback HTTP/1.1 server that answers every GET with SIZE bytes as a
# chunked body in CHUNK-byte chunks, keeping the connection alive.
#   /usr/bin/python3 chunked_server.py IP PORT SIZE CHUNK
import socket, sys, threading

ip, port, size, chunk = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
piece = (b'%x\r\n' % chunk) + (b'c' * chunk) + b'\r\n'
batch = piece * 64

def serve(conn):
    data = b''
    while True:
        while b'\r\n\r\n' not in data:
            more = conn.recv(65536)
            if not more:
                conn.close()
                return
            data += more
        data = data[data.index(b'\r\n\r\n') + 4:]
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n')
        left = size // chunk
        while left >= 64:
            conn.sendall(batch)
            left -= 64
        conn.sendall(piece * left + b'0\r\n\r\n')

s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((ip, port))
s.listen(8)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
