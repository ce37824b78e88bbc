// The test web page: signs in to the signaling server as a "web" client, connects to the
// desktop app over WebRTC and speaks the Send-to-Web protocol on the data channel "tavio":
// verification by ID token, memos, and files as media-start, binary pieces and media-end.
// Everything it sees is reported through window.tavioEvent (installed by the driver).
'use strict';

const CHUNK = 65536;

const peer = {
  ws: null,
  token: '',
  ownId: '',
  connections: new Map(),  // client id -> {pc, channel, pending: []}
  verified: new Set(),
  receiving: null,         // {fileId, memoId, fileName, mimeType, totalSize, totalChunks, parts, bytes}
};

function report(event) {
  try {
    window.tavioEvent(JSON.stringify(event));
  } catch (e) {
    // no driver: nothing to tell
  }
}

function log(text) { report({ event: 'log', text: String(text) }); }

function subOf(token) {
  try {
    const part = token.split('.')[1].replace(/-/g, '+').replace(/_/g, '/');
    const padded = part + '==='.slice((part.length + 3) % 4);
    return JSON.parse(atob(padded)).sub || '';
  } catch (e) {
    return '';
  }
}

function signal(message) {
  if (peer.ws && peer.ws.readyState === WebSocket.OPEN) peer.ws.send(JSON.stringify(message));
}

function makeConnection(id) {
  const old = peer.connections.get(id);
  if (old) old.pc.close();
  peer.verified.delete(id);
  const pc = new RTCPeerConnection({ iceServers: [] });
  const entry = { pc, channel: null, pending: [] };
  peer.connections.set(id, entry);
  pc.onicecandidate = (e) => {
    if (!e.candidate || !e.candidate.candidate) return;
    signal({
      type: 'ice-candidate', to: id,
      payload: { candidate: JSON.stringify({ candidate: e.candidate.candidate, sdpMid: e.candidate.sdpMid, sdpMLineIndex: e.candidate.sdpMLineIndex }) },
    });
  };
  pc.ondatachannel = (e) => setupChannel(id, entry, e.channel);
  pc.onconnectionstatechange = () => report({ event: 'connection-state', peer: id, state: pc.connectionState });
  return entry;
}

async function flush(entry) {
  const list = entry.pending;
  entry.pending = [];
  for (const c of list) {
    try { await entry.pc.addIceCandidate(c); } catch (e) { log('candidate refused: ' + e); }
  }
}

async function offerTo(id) {
  const entry = makeConnection(id);
  setupChannel(id, entry, entry.pc.createDataChannel('tavio', { ordered: true }));
  const offer = await entry.pc.createOffer();
  await entry.pc.setLocalDescription(offer);
  signal({ type: 'offer', to: id, payload: { sdp: offer.sdp } });
}

async function onOffer(from, sdp) {
  const existing = peer.connections.get(from);
  if (existing && existing.pc.signalingState === 'have-local-offer' && peer.ownId > from) return;
  const entry = makeConnection(from);
  await entry.pc.setRemoteDescription({ type: 'offer', sdp });
  await flush(entry);
  const answer = await entry.pc.createAnswer();
  await entry.pc.setLocalDescription(answer);
  signal({ type: 'answer', to: from, payload: { sdp: answer.sdp } });
}

async function onAnswer(from, sdp) {
  const entry = peer.connections.get(from);
  if (!entry || entry.pc.signalingState !== 'have-local-offer') return;
  await entry.pc.setRemoteDescription({ type: 'answer', sdp });
  await flush(entry);
}

async function onCandidate(from, text) {
  if (!text) return;
  let c;
  if (text.startsWith('{')) {
    const m = JSON.parse(text);
    c = { candidate: m.candidate || '', sdpMid: m.sdpMid ?? '0', sdpMLineIndex: m.sdpMLineIndex ?? 0 };
  } else {
    c = { candidate: text, sdpMid: '0', sdpMLineIndex: 0 };
  }
  const entry = peer.connections.get(from);
  if (!entry || !entry.pc.remoteDescription) {
    if (entry) entry.pending.push(c);
    return;
  }
  try { await entry.pc.addIceCandidate(c); } catch (e) { log('candidate refused: ' + e); }
}

function setupChannel(id, entry, channel) {
  entry.channel = channel;
  channel.binaryType = 'arraybuffer';
  channel.onopen = () => {
    report({ event: 'channel-open', peer: id, label: channel.label, id: channel.id });
    // The page proves itself first (unless the test wants an unproven page).
    if (!peer.skipVerify) channel.send(JSON.stringify({ type: 'verify', action: 'challenge', token: peer.challengeToken || peer.token }));
  };
  channel.onclose = () => report({ event: 'channel-closed', peer: id });
  channel.onmessage = (e) => onChannelMessage(id, channel, e.data);
}

async function sha256Hex(parts) {
  const total = parts.reduce((n, p) => n + p.byteLength, 0);
  const all = new Uint8Array(total);
  let at = 0;
  for (const p of parts) { all.set(new Uint8Array(p), at); at += p.byteLength; }
  const digest = await crypto.subtle.digest('SHA-256', all);
  return Array.from(new Uint8Array(digest)).map((b) => b.toString(16).padStart(2, '0')).join('');
}

async function onChannelMessage(id, channel, data) {
  if (typeof data !== 'string') {
    report({ event: 'binary', peer: id, size: data.byteLength, verified: peer.verified.has(id) });
    if (peer.receiving) {
      peer.receiving.parts.push(data);
      peer.receiving.bytes += data.byteLength;
    }
    return;
  }
  let m;
  try { m = JSON.parse(data); } catch (e) { report({ event: 'bad-text', peer: id }); return; }
  report({ event: 'text', peer: id, type: m.type, action: m.action || '' });
  if (m.type === 'verify') {
    const same = m.token && subOf(m.token) !== '' && subOf(m.token) === subOf(peer.token);
    if (!same) { channel.close(); return; }
    peer.verified.add(id);
    report({ event: 'verified', peer: id, action: m.action });
    if (m.action === 'challenge') channel.send(JSON.stringify({ type: 'verify', action: 'response', token: peer.token }));
    return;
  }
  if (m.type === 'memo') { report({ event: 'memo', peer: id, memo: m }); return; }
  if (m.type === 'media-start') {
    peer.receiving = { ...m, parts: [], bytes: 0 };
    return;
  }
  if (m.type === 'media-end') {
    const r = peer.receiving;
    peer.receiving = null;
    if (!r || r.fileId !== m.fileId) { report({ event: 'stray-end', fileId: m.fileId }); return; }
    report({
      event: 'file', peer: id, memoId: r.memoId, fileId: r.fileId, fileName: r.fileName, mimeType: r.mimeType,
      totalSize: r.totalSize, totalChunks: r.totalChunks, size: r.bytes, chunks: r.parts.length,
      sha256: await sha256Hex(r.parts),
    });
  }
}

function openChannels() {
  return [...peer.connections.values()].map((e) => e.channel).filter((c) => c && c.readyState === 'open');
}

function pause(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

async function drain(channel) {
  while (channel.bufferedAmount > 4 * CHUNK) await pause(5);
}

window.tavioPeer = {
  start(config) {
    peer.token = config.token;
    peer.challengeToken = config.challengeToken || '';
    peer.skipVerify = !!config.skipVerify;
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(config.signalingUrl);
      peer.ws = ws;
      ws.onopen = () => { ws.send(JSON.stringify({ type: 'register', token: config.token, platform: 'web' })); resolve(true); };
      ws.onerror = () => { report({ event: 'ws-error' }); reject(new Error('signaling failed')); };
      ws.onclose = () => report({ event: 'ws-closed' });
      ws.onmessage = async (e) => {
        const m = JSON.parse(e.data);
        try {
          if (m.type === 'ping') { signal({ type: 'pong' }); return; }
          if (m.type === 'peers') {
            peer.ownId = m.from;
            report({ event: 'registered', clientId: m.from, peers: (m.payload || []).map((p) => p.clientId) });
            for (const p of m.payload || []) await offerTo(p.clientId);
          } else if (m.type === 'peer-joined') {
            report({ event: 'peer-joined', peer: m.from });
          } else if (m.type === 'peer-left') {
            const entry = peer.connections.get(m.from);
            if (entry) entry.pc.close();
            peer.connections.delete(m.from);
            report({ event: 'peer-left', peer: m.from });
          } else if (m.type === 'offer') {
            await onOffer(m.from, m.payload.sdp);
          } else if (m.type === 'answer') {
            await onAnswer(m.from, m.payload.sdp);
          } else if (m.type === 'ice-candidate') {
            await onCandidate(m.from, m.payload.candidate);
          }
        } catch (err) {
          log('signaling handler failed: ' + err);
        }
      };
    });
  },

  // Sends a memo and its files ({fileId, fileName, mimeType, base64}) to every open channel.
  async sendMemo(memo, files) {
    const channels = openChannels();
    for (const c of channels) c.send(JSON.stringify({ type: 'memo', ...memo }));
    for (const f of files) {
      const bin = atob(f.base64);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      const totalChunks = Math.ceil(bytes.length / CHUNK);
      for (const c of channels) {
        c.send(JSON.stringify({ type: 'media-start', memoId: memo.id, fileId: f.fileId, fileName: f.fileName, mimeType: f.mimeType, totalSize: bytes.length, totalChunks }));
      }
      for (let i = 0; i < totalChunks; i++) {
        const piece = bytes.slice(i * CHUNK, Math.min(bytes.length, (i + 1) * CHUNK));
        for (const c of channels) { await drain(c); c.send(piece); }
      }
      for (const c of channels) c.send(JSON.stringify({ type: 'media-end', fileId: f.fileId, checksum: '' }));
    }
    return channels.length;
  },

  // Raw text on every open channel (messages before verification, malformed ones).
  sendText(text) {
    const channels = openChannels();
    for (const c of channels) c.send(text);
    return channels.length;
  },

  stop() {
    for (const e of peer.connections.values()) e.pc.close();
    peer.connections.clear();
    if (peer.ws) peer.ws.close();
  },
};

report({ event: 'page-ready', secure: window.isSecureContext });
