#!/usr/bin/env python3
"""Makes a HEIF image sequence, which no Debian tool writes, from still HEIC files as
heif-enc writes them (one HEVC image each, of the same sides and encoder settings):
the first file whole, its image the picture a still reader shows, then a picture track
whose samples are each file's coded image, lasting the durations given.

    make_heif_sequence.py OUT TIMESCALE DURATION FILE [DURATION FILE ...]

or from a still HEIC, whose image the still reader shows, and a stream as
make_hevc_track writes it (its configuration, samples and the order they are shown in
DIR), each frame lasting DURATION, or the durations listed (as 10,20,30, in the order the
frames are shown):

    make_heif_sequence.py OUT TIMESCALE --track STILL DIR DURATION [NCLX] [OPTION ...]

NCLX, as primaries,transfer,matrix,full (e.g. 1,13,1,0), puts a colr box of those code
points in the track's sample entry. The options:

    --ctts VERSION   composition offsets in a ctts box of that version (0: unsigned,
                     the frames shown from the first sample's decoding on; 1: signed)
    --alpha ADIR     an auxiliary track of alpha beside the picture's, its stream as
                     make_hevc_track writes it, its luma the alpha
    --aux-urn URN    the auxiliary track's type, alpha's unless given
    --sides WxH      the stream's sides, when they are not the still's
"""
import os
import struct
import sys


def boxes(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack('>Q', data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind.decode('latin-1'), at + header, at + size
        at += size


def find(data, start, end, kind):
    for k, payload, box_end in boxes(data, start, end):
        if k == kind:
            return payload, box_end
    raise SystemExit('no %s box' % kind)


def still(path):
    """The still's hvcC payload, its sides and its primary image's coded bytes."""
    data = open(path, 'rb').read()
    meta, meta_end = find(data, 0, len(data), 'meta')
    meta += 4  # version and flags
    iprp, iprp_end = find(data, meta, meta_end, 'iprp')
    ipco, ipco_end = find(data, iprp, iprp_end, 'ipco')
    hvcc, hvcc_end = find(data, ipco, ipco_end, 'hvcC')
    ispe, _ = find(data, ipco, ipco_end, 'ispe')
    width, height = struct.unpack('>II', data[ispe + 4:ispe + 12])
    iloc, _ = find(data, meta, meta_end, 'iloc')
    version = data[iloc]
    sizes = data[iloc + 4]
    offset_size, length_size = sizes >> 4, sizes & 15
    base_size = data[iloc + 5] >> 4
    if version != 0 or base_size not in (0, 4) or (offset_size, length_size) != (4, 4):
        raise SystemExit('an iloc this maker does not read')
    count = struct.unpack('>H', data[iloc + 6:iloc + 8])[0]
    # item_ID, data_reference_index, base_offset, extent_count, then the extent.
    at = iloc + 12
    base = struct.unpack('>I', data[at:at + 4])[0] if base_size == 4 else 0
    at += base_size
    if count != 1 or struct.unpack('>H', data[at:at + 2])[0] != 1:
        raise SystemExit('one item of one extent wanted')
    offset, length = struct.unpack('>II', data[at + 2:at + 10])
    return data, data[hvcc:hvcc_end], width, height, data[base + offset:base + offset + length]


def box(kind, payload):
    return struct.pack('>I4s', 8 + len(payload), kind.encode()) + payload


def full(kind, payload, version=0, flags=0):
    return box(kind, struct.pack('>I', version << 24 | flags) + payload)


ALPHA_URN = 'urn:mpeg:mpegB:cicp:systems:auxiliary:alpha'


def stream(folder):
    """A make_hevc_track folder's configuration, samples and the place each is shown in."""
    hvcc = open(os.path.join(folder, 'hvcC'), 'rb').read()
    samples = []
    while os.path.exists(os.path.join(folder, 'sample%d' % len(samples))):
        samples.append(open(os.path.join(folder, 'sample%d' % len(samples)), 'rb').read())
    shown = [int(line) for line in open(os.path.join(folder, 'shown'))]
    return hvcc, samples, shown


def main():
    out, timescale = sys.argv[1], int(sys.argv[2])
    colr = b''
    ctts = None
    alpha = None
    urn = ALPHA_URN
    if sys.argv[3] == '--track':
        args = sys.argv[4:]
        options = {}
        while len(args) >= 2 and args[-2].startswith('--'):
            options[args[-2]] = args[-1]
            args = args[:-2]
        first, _, width, height, _ = still(args[0])
        hvcc, samples, shown = stream(args[1])
        if '--sides' in options:
            width, height = (int(v) for v in options['--sides'].split('x'))
        listed = [int(v) for v in args[2].split(',')]
        in_shown_order = listed * len(samples) if len(listed) == 1 else listed
        # Each sample lasts as long as the frame it is shown as.
        durations = [in_shown_order[place] for place in shown]
        if len(args) > 3:
            p, t, m, full_range = (int(v) for v in args[3].split(','))
            colr = box('colr', b'nclx' + struct.pack('>HHHB', p, t, m, full_range << 7))
        if '--ctts' in options:
            version = int(options['--ctts'])
            shown_at = [sum(in_shown_order[:place]) for place in shown]
            decoded_at = [sum(durations[:i]) for i in range(len(samples))]
            offsets = [s - d for s, d in zip(shown_at, decoded_at)]
            if version == 0:
                offsets = [o - min(offsets) for o in offsets]
            code = '>Ii' if version == 1 else '>II'
            ctts = full('ctts', struct.pack('>I', len(offsets)) +
                        b''.join(struct.pack(code, 1, o) for o in offsets), version=version)
        if '--alpha' in options:
            alpha = stream(options['--alpha'])
        urn = options.get('--aux-urn', urn)
    else:
        pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
        frames = [(int(d), still(f)) for d, f in pairs]
        first, hvcc, width, height, _ = frames[0][1]
        for _, (_, other, w, h, _) in frames:
            if other != hvcc or (w, h) != (width, height):
                raise SystemExit('the stills differ in their configuration')
        samples = [f[4] for _, f in frames]
        durations = [d for d, _ in frames]
    total = sum(durations)

    def entry(config, extra):
        return box('hvc1', bytes(6) + struct.pack('>H', 1) + bytes(16) +
                   struct.pack('>HHIIIH', width, height, 0x480000, 0x480000, 0, 1) +
                   bytes(32) + struct.pack('>Hh', 0x18, -1) + box('hvcC', config) + extra)

    def trak(track_id, handler, sample_entry, track_samples, chunk_offset, tref=b''):
        stbl = box('stbl',
                   full('stsd', struct.pack('>I', 1) + sample_entry) +
                   full('stts', struct.pack('>I', len(durations)) +
                        b''.join(struct.pack('>II', 1, d) for d in durations)) +
                   (ctts or b'') +
                   full('stsc', struct.pack('>IIII', 1, 1, len(track_samples), 1)) +
                   full('stsz', struct.pack('>II', 0, len(track_samples)) +
                        b''.join(struct.pack('>I', len(s)) for s in track_samples)) +
                   full('stco', struct.pack('>II', 1, chunk_offset)))
        minf = box('minf', full('vmhd', bytes(8), flags=1) +
                   box('dinf', full('dref', struct.pack('>I', 1) + full('url ', b'', flags=1))) +
                   stbl)
        mdia = box('mdia', full('mdhd', struct.pack('>IIIIHH', 0, 0, timescale, total, 0x55c4, 0)) +
                   full('hdlr', bytes(4) + handler + bytes(12) + b'\0') + minf)
        tkhd = full('tkhd', struct.pack('>IIIII', 0, 0, track_id, 0, total) + bytes(8) +
                    struct.pack('>hhhH', 0, 0, 0, 0) +
                    struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000) +
                    struct.pack('>II', width << 16, height << 16), flags=3)
        return box('trak', tkhd + tref + mdia)

    def moov(chunk_offset):
        tracks = trak(1, b'pict', entry(hvcc, colr), samples, chunk_offset)
        if alpha:
            auxi = full('auxi', urn.encode() + b'\0')
            tracks += trak(2, b'auxv', entry(alpha[0], auxi), alpha[1],
                           chunk_offset + sum(len(s) for s in samples),
                           box('tref', box('auxl', struct.pack('>I', 1))))
        mvhd = full('mvhd', struct.pack('>IIII', 0, 0, timescale, total) +
                    struct.pack('>IH', 0x10000, 0x100) + bytes(10) +
                    struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000) +
                    bytes(24) + struct.pack('>I', 3 if alpha else 2))
        return box('moov', mvhd + tracks)

    size = len(moov(0))
    mdat_data = len(first) + size + 8
    coded = b''.join(samples) + (b''.join(alpha[1]) if alpha else b'')
    with open(out, 'wb') as f:
        f.write(first + moov(mdat_data) + box('mdat', coded))


main()
