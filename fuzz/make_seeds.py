#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/seeds/<target>/) from the tests' own
fixtures (inputs named "finding-…" that once broke a target are kept): every one-line JSON literal of tests/**/*.cpp, the QR codes and the requests the
tests send, shaped for each target's input form. Run it again after the fixtures change:

    python3 fuzz/make_seeds.py
"""
import hashlib
import json
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
seeds = root / "fuzz" / "seeds"
sources = sorted((root / "tests").rglob("*.cpp")) + sorted((root / "tests").rglob("*.h"))
text = "\n".join(p.read_text(encoding="utf-8") for p in sources)

# One-line raw string literals: R"(...)" and R"x(...)x".
literals = set()
for match in re.finditer(r'R"(\w*)\((.*?)\)\1"', text):
    body = match.group(2)
    if "\n" not in body:
        literals.add(body)
documents = []
for body in sorted(literals):
    try:
        value = json.loads(body)
    except ValueError:
        continue
    if isinstance(value, (dict, list)):
        documents.append((body, value))

corpora = {}


def add(target, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    corpora.setdefault(target, set()).add(bytes(data))


def keys(value):
    return set(value.keys()) if isinstance(value, dict) else set()


# The record readers: the selector byte picks the record the rest is read as.
record_selectors = [
    (lambda k: "senderId" in k, 6),
    (lambda k: "participants" in k or "initiatedBy" in k, 10),
    (lambda k: "memberCount" in k or "peer" in k or "lastMessage" in k, 8),
    (lambda k: "emoji" in k and "count" in k, 5),
    (lambda k: "metadataNonce" in k or "fileId" in k, 1),
    (lambda k: "mimeType" in k, 2),
    (lambda k: "ciphertext" in k, 3),
    (lambda k: "callbackData" in k, 4),
    (lambda k: "username" in k or "displayName" in k, 0),
]
frames = []
for body, value in documents:
    k = keys(value)
    for test, selector in record_selectors:
        if test(k):
            add("records_fuzzer", bytes([selector]) + body.encode())
    if isinstance(value, list):
        add("records_fuzzer", bytes([11]) + body.encode())
    for nested in ("message", "call", "chat"):
        if isinstance(value, dict) and isinstance(value.get(nested), dict):
            add("records_fuzzer", bytes([{"message": 6, "call": 10, "chat": 8}[nested]]) + json.dumps(value[nested], ensure_ascii=False).encode())
    if isinstance(value, dict) and isinstance(value.get("type"), str):
        frames.append(body)
    if "ciphertext" in k or "envelope" in k or "keyVersion" in k:
        add("sealed_fuzzer", bytes([0]) + body.encode())
        add("sealed_fuzzer", bytes([5]) + body.encode())
    if "buildNumber" in k or "downloads" in k:
        add("update_manifest_fuzzer", bytes([0]) + body.encode())
        add("update_manifest_fuzzer", bytes([3]) + body.encode())
    if "hopsRemaining" in k or "payload" in k:
        add("relay_packet_fuzzer", bytes([0]) + body.encode())
        add("relay_packet_fuzzer", bytes([1]) + ("[" + body + "]").encode())
    if "chats" in k or "messages" in k:
        add("cache_document_fuzzer", bytes([0]) + body.encode())
        add("cache_document_fuzzer", bytes([1]) + body.encode() + b"\n--\nc1=\xd1\x87\xd0\xb5\xd1\x80\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb8\xd0\xba")

# Relay packets in the stored form of the relay's outbox, with payloads from the fixtures.
packets = []
for index, (body, value) in enumerate(documents[:12]):
    packets.append({"protocol": 2, "id": f"p{index}", "kind": "direct-message",
                    "payload": value if isinstance(value, dict) else {"list": value}, "hopsRemaining": 8 - index % 9,
                    "createdAt": "2024-05-01T09:30:00.000Z", "expiresAt": "2024-05-04T09:30:00.000Z"})
for packet in packets:
    add("relay_packet_fuzzer", bytes([0]) + json.dumps(packet, ensure_ascii=False).encode())
add("relay_packet_fuzzer", bytes([1]) + json.dumps(packets, ensure_ascii=False).encode())
add("relay_packet_fuzzer", bytes([1]) + json.dumps(packets[:2] + packets[:1], ensure_ascii=False).encode())

# A cache document of the fixtures' chats and messages.
chats = [v for _, v in documents if isinstance(v, dict) and "type" in v and ("peer" in v or v.get("type") in ("direct", "group"))]
messages = [v for _, v in documents if isinstance(v, dict) and "senderId" in v and "createdAt" in v]
cache = {"chats": chats[:4], "archivedChats": chats[4:6], "messages": {"c1": messages[:8]}}
add("cache_document_fuzzer", bytes([0]) + json.dumps(cache, ensure_ascii=False).encode())
add("cache_document_fuzzer", bytes([1]) + json.dumps(cache, ensure_ascii=False).encode() + "\n--\nc1=черновик\nc2=".encode())

for stamp in sorted(set(re.findall(r'\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?', text))):
    add("records_fuzzer", bytes([12]) + stamp.encode())

# Realtime frames: each alone, and the fixtures' frames in runs of a few lines.
for frame in frames:
    add("realtime_fuzzer", frame)
for start in range(0, len(frames), 6):
    add("realtime_fuzzer", "\n".join(frames[start:start + 6]))

# Sealed items: plain texts and documents that the target seals itself.
for body, value in documents[:40]:
    add("sealed_fuzzer", bytes([2]) + body.encode())
for plain in ("привет", "", "{\"kind\":\"offer\"}", "\ufeffтекст"):
    for selector in (1, 4):
        add("sealed_fuzzer", bytes([selector]) + plain.encode())
add("sealed_fuzzer", bytes([6]) + bytes(range(1, 65)) + b"session-1")
add("sealed_fuzzer", bytes([3]) + b'{"fileId":"AAAAAAAAAAAAAAAAAAAAAAAA","nonce":"AAAAAAAAAAAAAAAA","mac":"AAAAAAAAAAAAAAAAAAAAAA=="}\nbytes')

for code in sorted(set(re.findall(r'kestalunid://device-login[^"\s]*', text))):
    add("qr_payload_fuzzer", code)

# Requests as the local server's tests send them (the head() helper of the hostile tests).
def head(method, path, extra=""):
    return f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{extra}\r\n"


add("http_request_fuzzer", b"\0" + head("GET", "/api/v1/users/me").encode())
add("http_request_fuzzer", b"\0" + (head("POST", "/api/v1/auth/refresh", "Content-Length: 20\r\n") + '{"refreshToken":"R"}').encode())
add("http_request_fuzzer", b"\1" + head("POST", "/api/v1/chats/groups", "Transfer-Encoding: chunked\r\n").encode()
    + b"5\r\n{\"a\":\r\n3;x=y\r\n1}\n\r\n0\r\nTrailer: x\r\n\r\n")
add("http_request_fuzzer", b"\2" + head("GET", "/api/v1/chats/c%2F1/messages?limit=50&cursor=a%20b", "Upgrade: websocket\r\n").encode())
add("http_request_fuzzer", b"\0" + head("POST", "/api/v1/chats/groups", "Content-Length: 99999999999999999999999\r\n").encode())
for body, value in documents[:20]:
    add("http_request_fuzzer", b"\0" + (head("POST", "/api/v1/messages", f"Content-Length: {len(body.encode())}\r\n") + body).encode())

# Multipart bodies as the upload tests build them (their multipart() helper).
def multipart(boundary, name, kind, data):
    return (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name
            + b"\"\r\nContent-Type: " + kind + b"\r\n\r\n" + data + b"\r\n--" + boundary + b"--\r\n")


add("multipart_fuzzer", b"\0multipart/form-data; boundary=XyZ\n" + multipart(b"XyZ", b"a.png", b"image/png", b"\x89PNG\r\n\x1a\n"))
add("multipart_fuzzer", b"\0Multipart/Form-Data; boundary=\"q q\"\n" + multipart(b"q q", "фото.jpg".encode(), b"image/jpeg", b"--q q"))
add("multipart_fuzzer", b"\1" + b"\x89PNG\r\n\x1a\n\r\n--XyZ")

for target, items in corpora.items():
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    # Inputs that once broke a target ("finding-…") stay; the generated seeds are rewritten.
    for old in folder.iterdir():
        if not old.name.startswith("finding-"):
            old.unlink()
    for data in sorted(items):
        (folder / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)
    print(f"{target}: {len(items)} seeds")
