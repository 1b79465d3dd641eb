"""The game's sound kit: oscillators, envelopes, filters, drums, effects, loudness and
encoding. Everything is plain numpy/scipy at 44.1 kHz; the cue generator (cues.py) and the
tune generator (content/tools) both build on it, so every sound of the game shares one voice.

Signals are float64 arrays: mono (n,) or stereo (n, 2), full scale 1.0."""
import math
import os
import subprocess
import tempfile
import wave

import numpy as np
from scipy import signal

SR = 44100


def midi_hz(note):
    return 440.0 * 2.0 ** ((np.asarray(note, dtype=float) - 69.0) / 12.0)


def samples(seconds):
    return max(1, int(round(seconds * SR)))


# ---------------------------------------------------------------- oscillators

def _phase(freq, n, phase0=0.0):
    f = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    return (phase0 + np.cumsum(f) / SR) % 1.0, f / SR


def _blep(t, dt):
    """Polynomial band-limited step correction: removes most aliasing of hard edges."""
    out = np.zeros_like(t)
    a = t < dt
    x = t[a] / dt[a]
    out[a] = x + x - x * x - 1.0
    b = t > 1.0 - dt
    x = (t[b] - 1.0) / dt[b]
    out[b] = x * x + x + x + 1.0
    return out


def saw(freq, n, phase0=0.0):
    t, dt = _phase(freq, n, phase0)
    return 2.0 * t - 1.0 - _blep(t, dt)


def square(freq, n, width=0.5, phase0=0.0):
    t, dt = _phase(freq, n, phase0)
    y = np.where(t < width, 1.0, -1.0)
    y += _blep(t, dt)
    y -= _blep((t - width) % 1.0, dt)
    return y


def raw_square(freq, n, width=0.5):
    """Hard-edged pulse, the chip sound (aliasing is part of its charm)."""
    t, _ = _phase(freq, n)
    return np.where(t < width, 1.0, -1.0)


def sine(freq, n, phase0=0.0):
    t, _ = _phase(freq, n, phase0)
    return np.sin(2 * np.pi * t)


def triangle(freq, n):
    t, _ = _phase(freq, n)
    return 4.0 * np.abs(t - 0.5) - 1.0


def supersaw(freq, n, voices=7, detune=0.18, rng=None):
    rng = rng or np.random.default_rng(1)
    spread = np.linspace(-1, 1, voices)
    left = np.zeros(n)
    right = np.zeros(n)
    for k, s in enumerate(spread):
        cents = s * detune * 100 * (0.6 + 0.4 * abs(s))
        y = saw(np.asarray(freq) * 2 ** (cents / 1200), n, rng.random())
        pan = 0.5 + 0.45 * s
        gain = 1.0 if k == voices // 2 else 0.75
        left += y * gain * math.cos(pan * math.pi / 2)
        right += y * gain * math.sin(pan * math.pi / 2)
    return np.stack([left, right], axis=1) / (voices * 0.55)


def noise(n, rng=None):
    rng = rng or np.random.default_rng(7)
    return rng.uniform(-1, 1, n)


def fm(freq, n, ratio, index_env):
    """Two-operator FM: a sine carrier whose phase a sine modulator pushes."""
    t = np.arange(n) / SR
    mod = np.sin(2 * np.pi * freq * ratio * t) * index_env
    return np.sin(2 * np.pi * freq * t + mod)


# ---------------------------------------------------------------- envelopes

def adsr(n, gate, a=0.005, d=0.1, s=0.7, r=0.1):
    """Envelope of n samples; the note is held for `gate` seconds, then released."""
    t = np.arange(n) / SR
    a = max(a, 1e-4)
    env = np.where(t < a, t / a, s + (1 - s) * np.exp(-(t - a) / max(d, 1e-4)))
    held = min(gate, t[-1] if n else 0)
    level = float(np.interp(held, t, env)) if n else 0
    rel = t > held
    env[rel] = level * np.exp(-(t[rel] - held) / max(r, 1e-4) * 4.0)
    return env


def expdecay(n, tau):
    return np.exp(-np.arange(n) / SR / tau)


def layer(*parts):
    """Sum of signals of different lengths, padded with silence."""
    n = max(len(p) for p in parts)
    stereo_out = any(p.ndim == 2 for p in parts)
    out = np.zeros((n, 2) if stereo_out else n)
    for p in parts:
        out[:len(p)] += stereo(p) if stereo_out else p
    return out


def fade_edges(x, fade_in=0.002, fade_out=0.005):
    x = x.copy()
    a = min(len(x), samples(fade_in))
    b = min(len(x), samples(fade_out))
    ramp = np.linspace(0, 1, a)
    x[:a] = (x[:a].T * ramp).T
    ramp = np.linspace(1, 0, b)
    x[len(x) - b:] = (x[len(x) - b:].T * ramp).T
    return x


# ---------------------------------------------------------------- filters

def _biquad(kind, fc, q, gain_db=0.0):
    fc = min(max(fc, 10.0), SR * 0.45)
    w = 2 * math.pi * fc / SR
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / (2 * q)
    if kind == "lp":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "hp":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bp":
        b = [alpha, 0, -alpha]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "peak":
        g = 10 ** (gain_db / 40)
        b = [1 + alpha * g, -2 * cw, 1 - alpha * g]
        a = [1 + alpha / g, -2 * cw, 1 - alpha / g]
    elif kind == "lowshelf" or kind == "highshelf":
        g = 10 ** (gain_db / 40)
        sq = 2 * math.sqrt(g) * alpha
        if kind == "lowshelf":
            b = [g * ((g + 1) - (g - 1) * cw + sq), 2 * g * ((g - 1) - (g + 1) * cw),
                 g * ((g + 1) - (g - 1) * cw - sq)]
            a = [(g + 1) + (g - 1) * cw + sq, -2 * ((g - 1) + (g + 1) * cw),
                 (g + 1) + (g - 1) * cw - sq]
        else:
            b = [g * ((g + 1) + (g - 1) * cw + sq), -2 * g * ((g - 1) + (g + 1) * cw),
                 g * ((g + 1) + (g - 1) * cw - sq)]
            a = [(g + 1) - (g - 1) * cw + sq, 2 * ((g - 1) - (g + 1) * cw),
                 (g + 1) - (g - 1) * cw - sq]
    else:
        raise ValueError(kind)
    return np.array(b) / a[0], np.array(a) / a[0]


def filt(x, kind, fc, q=0.707, gain_db=0.0):
    b, a = _biquad(kind, fc, q, gain_db)
    return signal.lfilter(b, a, x, axis=0)


def sweep(x, kind, fc_curve, q=0.707, block=128):
    """Filter whose cutoff follows fc_curve (one value per sample), block by block."""
    b0, a0 = _biquad(kind, float(fc_curve[0]), q)
    shape = (2,) + x.shape[1:]
    zi = np.zeros(shape)
    out = np.empty_like(x)
    for i in range(0, len(x), block):
        b, a = _biquad(kind, float(fc_curve[min(i, len(fc_curve) - 1)]), q)
        out[i:i + block], zi = signal.lfilter(b, a, x[i:i + block], axis=0, zi=zi)
    return out


# ---------------------------------------------------------------- stereo and effects

def pan(x, p=0.0):
    """Mono to stereo with constant power; p from -1 (left) to 1 (right)."""
    if x.ndim == 2:
        return x
    ang = (p + 1) * math.pi / 4
    return np.stack([x * math.cos(ang), x * math.sin(ang)], axis=1) * math.sqrt(2)


def stereo(x):
    return x if x.ndim == 2 else np.stack([x, x], axis=1)


_IR_CACHE = {}


def reverb(x, seconds=1.6, mix=0.25, predelay=0.012, damp=6000.0):
    """Convolution with a decaying, darkening stereo noise tail: a smooth hall."""
    key = (seconds, predelay, damp)
    if key not in _IR_CACHE:
        rng = np.random.default_rng(99)
        n = samples(seconds)
        tail = rng.standard_normal((n, 2)) * np.exp(-np.arange(n) / SR * 6.9 / seconds)[:, None]
        tail = filt(tail, "lp", damp, 0.5)
        tail = filt(tail, "hp", 180, 0.6)
        ir = np.zeros((n + samples(predelay), 2))
        ir[samples(predelay):] = tail
        ir /= np.sqrt((ir ** 2).sum(axis=0)).max()
        _IR_CACHE[key] = ir
    ir = _IR_CACHE[key]
    x = stereo(x)
    wet = np.stack([signal.fftconvolve(x[:, c], ir[:, c])[:len(x)] for c in range(2)], axis=1)
    return x * (1 - mix) + wet * mix


def delay(x, seconds, feedback=0.35, mix=0.25, pingpong=True):
    x = stereo(x)
    d = samples(seconds)
    out = x.copy()
    tap = x.copy()
    gain = 1.0
    for k in range(1, 8):
        gain *= feedback
        if gain < 0.02 or k * d >= len(x):
            break
        shifted = np.zeros_like(x)
        shifted[k * d:] = tap[:len(x) - k * d]
        if pingpong and k % 2 == 1:
            shifted = shifted[:, ::-1]
        out += shifted * gain * mix / feedback
    return out


def duck(length, hit_samples, depth=0.6, release=0.18):
    """Sidechain gain curve: dips at every kick and recovers over `release` seconds."""
    g = np.ones(length)
    r = samples(release)
    shape = 1 - depth * (1 - np.arange(r) / r) ** 2
    for h in hit_samples:
        if 0 <= h < length:
            e = min(length, h + r)
            g[h:e] = np.minimum(g[h:e], shape[:e - h])
    return g


def saturate(x, drive=1.5):
    return np.tanh(x * drive) / np.tanh(drive)


def bitcrush(x, bits=6):
    q = 2 ** (bits - 1)
    return np.round(x * q) / q


# ---------------------------------------------------------------- drums

def kick(punch=1.0, length=0.45, f_hi=160.0, f_lo=48.0, click=0.5, tau=0.12):
    n = samples(length)
    t = np.arange(n) / SR
    f = f_lo + (f_hi - f_lo) * np.exp(-t / 0.035)
    body = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / tau)
    clk = filt(noise(n), "hp", 2500) * np.exp(-t / 0.004) * click
    return fade_edges(saturate(body * punch + clk, 1.6), 0.0005, 0.02)


def snare(tone=180.0, length=0.28, snappy=0.8, tau=0.07):
    n = samples(length)
    t = np.arange(n) / SR
    body = (np.sin(2 * np.pi * tone * t) + 0.5 * np.sin(2 * np.pi * tone * 1.6 * t)) * np.exp(-t / 0.05)
    nz = filt(filt(noise(n), "hp", 1200), "lp", 9000) * np.exp(-t / tau)
    return fade_edges(0.55 * body + snappy * nz, 0.0005, 0.02)


def clap(length=0.3):
    n = samples(length)
    t = np.arange(n) / SR
    nz = filt(noise(n), "bp", 1400, 1.2)
    env = np.zeros(n)
    for k, off in enumerate((0.0, 0.011, 0.022)):
        s = samples(off) if off else 0
        env[s:] += np.exp(-(t[s:] - off) / (0.012 if k < 2 else 0.09))
    return fade_edges(nz * env * 1.6, 0.0005, 0.02)


def hat(open_=False, length=None, tone=7500.0):
    length = length or (0.32 if open_ else 0.06)
    n = samples(length)
    t = np.arange(n) / SR
    metal = sum(square(tone * r / 8.0, n) for r in (2.0, 3.0, 4.16, 5.43, 6.79, 8.21))
    src = 0.5 * noise(n) + 0.15 * metal
    y = filt(filt(src, "hp", tone, 0.9), "peak", 10000, 1.0, 4)
    return fade_edges(y * np.exp(-t / (0.09 if open_ else 0.018)), 0.0003, 0.01)


def crash(length=1.8):
    n = samples(length)
    t = np.arange(n) / SR
    y = filt(noise(n) + 0.3 * square(523.0, n) * square(811.0, n), "hp", 3500)
    return fade_edges(y * np.exp(-t / 0.55) * 0.7, 0.0005, 0.05)


def chip_noise(length=0.12, period=2, tau=0.05):
    """Noise of a 15-bit shift register, the chip drum; `period` holds each value."""
    n = samples(length)
    reg = 0x7FFF
    vals = np.empty(n // period + 1)
    for i in range(len(vals)):
        bit = (reg ^ (reg >> 1)) & 1
        reg = (reg >> 1) | (bit << 14)
        vals[i] = 1.0 if reg & 1 else -1.0
    y = np.repeat(vals, period)[:n]
    return y * expdecay(n, tau)


def riser(seconds, f0=300.0, f1=9000.0):
    n = samples(seconds)
    curve = f0 * (f1 / f0) ** (np.arange(n) / n)
    y = sweep(noise(n), "bp", curve, 1.5) * np.linspace(0.05, 1, n) ** 1.5
    return fade_edges(y * 1.8, 0.01, 0.01)


def impact(length=2.0):
    n = samples(length)
    t = np.arange(n) / SR
    boom = np.sin(2 * np.pi * np.cumsum(40 + 80 * np.exp(-t / 0.08)) / SR) * np.exp(-t / 0.5)
    return fade_edges(boom + filt(noise(n), "lp", 1500) * np.exp(-t / 0.3) * 0.5, 0.0005, 0.1)


# ---------------------------------------------------------------- loudness

def _k_weight(x):
    # The two filters of the standard loudness measure (a shelf for the head, a high pass).
    x = filt(x, "highshelf", 1681.97, 0.7072, 3.9998)
    return filt(x, "hp", 38.135, 0.5003)


def loudness(x):
    """Integrated loudness in LUFS: K-weighted, 400 ms blocks, absolute and relative gates."""
    x = stereo(x)
    y = _k_weight(x)
    block, hop = samples(0.4), samples(0.1)
    if len(y) < block:
        y = np.concatenate([y, np.zeros((block - len(y), 2))])
    power = np.cumsum(np.concatenate([np.zeros((1, 2)), y ** 2]), axis=0)
    starts = np.arange(0, len(y) - block + 1, hop)
    z = ((power[starts + block] - power[starts]) / block).sum(axis=1)
    lk = -0.691 + 10 * np.log10(np.maximum(z, 1e-12))
    z = z[lk > -70]
    if len(z) == 0:
        return -70.0
    rel = -0.691 + 10 * np.log10(z.mean()) - 10
    z = z[-0.691 + 10 * np.log10(z) > rel]
    return float(-0.691 + 10 * np.log10(z.mean()))


def max_momentary(x):
    """Loudest 400 ms window in LUFS: the measure used for short cues."""
    x = stereo(x)
    y = _k_weight(x)
    block = samples(0.4)
    if len(y) < block:
        y = np.concatenate([y, np.zeros((block - len(y), 2))])
    power = np.cumsum(np.concatenate([np.zeros((1, 2)), y ** 2]), axis=0)
    z = ((power[block:] - power[:-block]) / block).sum(axis=1)
    return float(-0.691 + 10 * np.log10(max(z.max(), 1e-12)))


def true_peak_db(x):
    up = signal.resample_poly(stereo(x), 4, 1, axis=0)
    return 20 * math.log10(max(np.abs(up).max(), 1e-9))


def limit(x, ceiling_db=-1.0, lookahead=0.005, release=0.08):
    """Look-ahead peak limiter: the gain reaches its floor before a peak arrives."""
    x = stereo(x)
    ceiling = 10 ** (ceiling_db / 20)
    peak = np.abs(x).max(axis=1)
    need = np.minimum(1.0, ceiling / np.maximum(peak, 1e-9))
    la = samples(lookahead)
    # Smallest gain needed within the look-ahead window, then a smooth recovery.
    from scipy.ndimage import minimum_filter1d
    g = minimum_filter1d(need, size=2 * la + 1, origin=0)
    coef = math.exp(-1.0 / (release * SR))
    g = signal.lfilter([1 - coef], [1, -coef], g - 1.0, zi=[0.0])[0] + 1.0
    g = np.minimum(g, minimum_filter1d(need, size=2 * la + 1))
    g = np.convolve(g, np.ones(la) / la, mode="same")
    g = np.minimum(g, 1.0)
    y = x * g[:, None]
    return np.clip(y, -ceiling, ceiling)


def master(x, target_lufs, ceiling_db=-1.5):
    """Gain to the target loudness, then the limiter; repeated once since limiting lowers it."""
    x = stereo(x)
    for _ in range(3):
        x = x * 10 ** ((target_lufs - loudness(x)) / 20)
        x = limit(x, ceiling_db - 0.3)
    return x


# ---------------------------------------------------------------- files

def write_wav(path, x):
    x = stereo(x)
    pcm = (np.clip(x, -1, 1) * 32767).astype("<i2")
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".part"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())
    os.replace(tmp, path)


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768
        return data.reshape(-1, w.getnchannels())


def encode(x, path, quality=6, tags=None):
    """Writes .wav, .ogg (oggenc) or .mp3 (lame) by the path's extension, via a temporary file."""
    ext = os.path.splitext(path)[1].lower()
    if ext == ".wav":
        write_wav(path, x)
        return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tags = tags or {}
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wav(wav, x)
        out = os.path.join(tmp, "out" + ext)
        if ext == ".ogg":
            cmd = ["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", out]
            for k, v in tags.items():
                cmd += ["-c", f"{k}={v}"]
            cmd.append(wav)
        elif ext == ".mp3":
            cmd = ["lame", "--quiet", "--noreplaygain", "-V", "2",
                   "--tt", tags.get("title", ""), "--ta", tags.get("artist", ""), wav, out]
        else:
            raise ValueError(f"no encoder for {path}")
        subprocess.run(cmd, check=True)
        os.replace(out, path)


def decode(path):
    """Decodes a music file the way the game's decoders do (gapless for mp3)."""
    ext = os.path.splitext(path)[1].lower()
    if ext == ".wav":
        return read_wav(path)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "out.wav")
        if ext == ".mp3":
            subprocess.run(["mpg123", "-q", "-w", wav, path], check=True)
        else:
            subprocess.run(["oggdec", "-Q", "-o", wav, path], check=True)
        return read_wav(wav)
