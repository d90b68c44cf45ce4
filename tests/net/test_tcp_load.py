#!/usr/bin/env python3
"""200 concurrent clients, 100 messages each, through a yrl echo server:
nothing lost, the server ends by itself once every client has gone."""
import asyncio, sys
from netcommon import Yrl, args, connect, enter_netns, expect, free_port
from test_tcp import ECHO_SERVER

CLIENTS = 200
MESSAGES = 100


async def client(port, k):
    for attempt in range(200):
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            break
        except OSError:
            await asyncio.sleep(0.05)
    else:
        raise AssertionError("client %d never connected" % k)
    for i in range(MESSAGES):
        msg = ("client %d message %d;" % (k, i)).encode()
        writer.write(msg)
        await writer.drain()
        got = await asyncio.wait_for(reader.readexactly(len(msg)), 60)
        if got != msg:
            raise AssertionError("client %d got %r for %r" % (k, got, msg))
    writer.close()
    await writer.wait_closed()
    return MESSAGES


async def all_clients(port):
    return await asyncio.gather(*[client(port, k) for k in range(CLIENTS)])


def main():
    a = args()
    enter_netns()
    port = free_port()
    run = Yrl(a.yrl, ECHO_SERVER, [port, CLIENTS])
    counts = asyncio.run(asyncio.wait_for(all_clients(port), 240))
    out, _ = run.finish(timeout=120)
    expect(sum(counts), CLIENTS * MESSAGES, "messages echoed")
    expect(out, "listening\n" + "127.0.0.1\n" * CLIENTS, "server output")
    print("ok load: %d clients x %d messages" % (CLIENTS, MESSAGES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
