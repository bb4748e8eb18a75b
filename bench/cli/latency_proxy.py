#!/usr/bin/env python3
"""A slow network between X clients and a local X server, for the benchmarks.

    latency_proxy.py DISPLAY-NUMBER PROXY-NUMBER DELAY-MS [COUNTS-FILE]

Listens on TCP port 6000 + PROXY-NUMBER (so clients use DISPLAY=
127.0.0.1:PROXY-NUMBER) and passes each connection on to the server's
socket /tmp/.X11-unix/X<DISPLAY-NUMBER>, holding every chunk DELAY-MS
milliseconds in each direction, in order: a round trip costs twice the
delay more, as `tc netem delay` on both ends of a link would make it.
Prints "ready" once it listens. With COUNTS-FILE, appends for each
connection as it closes how many round trips its client made: the times it
sent something after the server had answered it (a client that sends a
batch of requests and then reads their replies makes one).
"""
import asyncio
import sys

display, proxy, delay = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000.0
counts = sys.argv[4] if len(sys.argv) > 4 else None


async def pipe(reader, writer, turn):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(send())
    try:
        while True:
            data = await reader.read(1 << 16)
            if not data:
                break
            turn(data)
            queue.put_nowait((loop.time() + delay, data))
    finally:
        queue.put_nowait((0, None))
        await sender


async def client(reader, writer):
    try:
        server_reader, server_writer = await asyncio.open_unix_connection(f"/tmp/.X11-unix/X{display}")
    except OSError:
        writer.close()
        return
    state = {"answered": True, "trips": 0}

    def sent(_):
        if state["answered"]:
            state["trips"] += 1
        state["answered"] = False

    def answered(_):
        state["answered"] = True

    await asyncio.gather(pipe(reader, server_writer, sent), pipe(server_reader, writer, answered),
                         return_exceptions=True)
    if counts:
        with open(counts, "a") as f:
            f.write(f"{state['trips']}\n")


async def main():
    server = await asyncio.start_server(client, "127.0.0.1", 6000 + proxy)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
