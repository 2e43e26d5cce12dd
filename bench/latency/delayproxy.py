"""A TCP relay on 127.0.0.1 that holds every chunk for a while in each direction, so that a
server on this machine answers as if it were farther away.
    python3 delayproxy.py DELAY_MS CONTROL_PORT LISTEN_PORT:TARGET_PORT...
Each LISTEN_PORT relays to 127.0.0.1:TARGET_PORT; every chunk read from either side is written
to the other DELAY_MS after it was read (chunks keep their order; no rate limit), so a request
and its answer take twice DELAY_MS more. Accepting a connection costs no delay: the TCP
handshake is local, only the data waits.
CONTROL_PORT answers each connection with one line, "LISTEN_PORT ACCEPTED ..." for every
listener: the connections it accepted since the last such line, then the count starts again."""
import asyncio
import sys

accepted = {}


async def pipe(reader, writer, delay):
    """Copies reader to writer, each chunk DELAY seconds after it arrived, then half-closes."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def read():
        try:
            while True:
                data = await reader.read(65536)
                queue.put_nowait((loop.time() + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            queue.put_nowait((loop.time() + delay, b""))

    async def write():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            try:
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
            except (ConnectionError, OSError):
                return

    reading = asyncio.ensure_future(read())
    await write()
    reading.cancel()


def relay(listen_port, target_port, delay):
    async def handle(client_reader, client_writer):
        accepted[listen_port] += 1
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer, delay),
                             pipe(server_reader, client_writer, delay))
        for writer in (client_writer, server_writer):
            writer.close()
    return handle


async def control(reader, writer):
    counts = " ".join("%d %d" % (port, accepted[port]) for port in sorted(accepted))
    for port in accepted:
        accepted[port] = 0
    writer.write(counts.encode() + b"\n")
    await writer.drain()
    writer.close()


async def main():
    delay = int(sys.argv[1]) / 1000.0
    servers = [await asyncio.start_server(control, "127.0.0.1", int(sys.argv[2]))]
    for pair in sys.argv[3:]:
        listen_port, target_port = (int(p) for p in pair.split(":"))
        accepted[listen_port] = 0
        servers.append(await asyncio.start_server(relay(listen_port, target_port, delay),
                                                  "127.0.0.1", listen_port))
    await asyncio.gather(*(server.serve_forever() for server in servers))


if __name__ == "__main__":
    asyncio.run(main())
