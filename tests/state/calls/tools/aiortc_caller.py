#!/usr/bin/python3
"""Another WebRTC client calls over the test server: aiortc (opus on payload
type 96, its candidates inside the offer) offers an audio call to the callee,
takes the callee's answer and trickled candidates, and prints one JSON line
per step: {"sent": "call_offer"}, {"answer": sdp}, {"frames": n} once audio
has arrived, or {"error": text}.

    aiortc_caller.py <origin> <ca.pem> <access token> <callee id> <chat id> <session id>
"""

import asyncio
import json
import ssl
import sys

import aiohttp
import socketio
from aiortc import RTCPeerConnection, RTCSessionDescription
from aiortc.mediastreams import AudioStreamTrack
from aiortc.sdp import candidate_from_sdp


def say(**line):
    print(json.dumps(line), flush=True)


async def main(origin, ca, token, callee, chat, session):
    context = ssl.create_default_context(cafile=ca)
    http = aiohttp.ClientSession(connector=aiohttp.TCPConnector(ssl=context))
    sio = socketio.AsyncClient(http_session=http)
    pc = RTCPeerConnection()
    pc.addTrack(AudioStreamTrack())
    answered = asyncio.Event()
    frames = 0
    done = asyncio.Event()

    @pc.on("track")
    def on_track(track):
        async def read():
            nonlocal frames
            while True:
                try:
                    await track.recv()
                except Exception:
                    return
                frames += 1
                if frames == 20:
                    say(frames=frames)
                    done.set()
        asyncio.ensure_future(read())

    @sio.on("call_answer")
    async def on_answer(payload):
        answer = payload.get("answer") or {}
        say(answer=answer.get("sdp", ""))
        await pc.setRemoteDescription(RTCSessionDescription(answer.get("sdp", ""), "answer"))
        answered.set()

    pending = []

    @sio.on("ice_candidate")
    async def on_candidate(payload):
        c = payload.get("candidate") or {}
        text = c.get("candidate") or ""
        if not text:
            return
        if text.startswith("candidate:"):
            text = text[len("candidate:"):]
        candidate = candidate_from_sdp(text)
        candidate.sdpMid = c.get("sdpMid")
        candidate.sdpMLineIndex = c.get("sdpMLineIndex")
        if not answered.is_set():
            pending.append(candidate)
            return
        await pc.addIceCandidate(candidate)

    await sio.connect(origin, auth={"token": token}, transports=["websocket"])
    offer = await pc.createOffer()
    await pc.setLocalDescription(offer)
    await sio.emit("call_offer", {"to": callee, "chatId": chat, "isVideo": False, "callSessionId": session,
                                  "offer": {"sdp": pc.localDescription.sdp, "type": "offer"}})
    say(sent="call_offer")
    await answered.wait()
    for candidate in pending:
        await pc.addIceCandidate(candidate)
    await done.wait()
    await pc.close()
    await sio.disconnect()
    await http.close()


if __name__ == "__main__":
    try:
        asyncio.run(asyncio.wait_for(main(*sys.argv[1:7]), timeout=60))
    except Exception as error:  # the test reads the line, not a trace
        say(error=repr(error))
        sys.exit(1)
