#!/usr/bin/env python3
"""Gives the first track of an image sequence (avifenc's or our maker's) an edit list of
one entry, and the movie and track headers the duration given, which no Debian tool
writes:

    add_edit_list.py IN OUT FLAGS PASSES [ENTRIES] [MEDIA_DURATION]

The movie lasts PASSES times the track's media (its mdhd's duration in the movie's
timescale), or is indefinite (all ones) for PASSES 'for-ever'. ENTRIES, the entry count
the list says it holds, may be more than it does; MEDIA_DURATION rewrites the mdhd's.
The file's moov is renamed free where it lies, so that no offset into the media data
moves, and the new moov goes after everything else.
"""
import struct
import sys


def boxes(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if size < 8:
            raise SystemExit('a box this maker does not read')
        yield kind.decode('latin-1'), at, at + size
        at += size


def find(data, start, end, kind):
    for k, at, box_end in boxes(data, start, end):
        if k == kind:
            return at, box_end
    raise SystemExit('no %s box' % kind)


def clock(data, at):
    """The timescale, duration and duration's offset and width of an mvhd or mdhd at."""
    wide = data[at + 8] == 1
    scale_at = at + 8 + (20 if wide else 12)
    timescale = struct.unpack('>I', data[scale_at:scale_at + 4])[0]
    width = 8 if wide else 4
    duration = int.from_bytes(data[scale_at + 4:scale_at + 4 + width], 'big')
    return timescale, duration, scale_at + 4, width


def main():
    source, out, flags, passes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    data = bytearray(open(source, 'rb').read())
    moov, moov_end = find(data, 0, len(data), 'moov')
    new = bytearray(data[moov:moov_end])
    trak, trak_end = find(new, 8, len(new), 'trak')
    mdia, mdia_end = find(new, trak + 8, trak_end, 'mdia')
    mdhd, _ = find(new, mdia + 8, mdia_end, 'mdhd')
    media_scale, media_duration, at, width = clock(new, mdhd)
    if len(sys.argv) > 6:
        media_duration = int(sys.argv[6])
        new[at:at + width] = media_duration.to_bytes(width, 'big')
    mvhd, _ = find(new, 8, len(new), 'mvhd')
    movie_scale, _, movie_at, movie_width = clock(new, mvhd)
    one_pass = media_duration * movie_scale // media_scale
    if passes == 'for-ever':
        total = (1 << 8 * movie_width) - 1
    else:
        total = int(passes) * one_pass
    new[movie_at:movie_at + movie_width] = total.to_bytes(movie_width, 'big')
    tkhd, _ = find(new, trak + 8, trak_end, 'tkhd')
    wide = new[tkhd + 8] == 1
    track_at = tkhd + 12 + (20 if wide else 12)
    track_width = 8 if wide else 4
    track_total = min(total, (1 << 8 * track_width) - 1)
    new[track_at:track_at + track_width] = track_total.to_bytes(track_width, 'big')
    entries = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    # segment_duration, media_time, media_rate 1.0
    elst = struct.pack('>II', flags, entries) + struct.pack('>IiHH', one_pass, 0, 1, 0)
    edts = struct.pack('>I4s', 16 + len(elst), b'edts') + \
        struct.pack('>I4s', 8 + len(elst), b'elst') + elst
    # After the track header, as the order of a track's boxes has it.
    tkhd_end = tkhd + struct.unpack('>I', new[tkhd:tkhd + 4])[0]
    new[tkhd_end:tkhd_end] = edts
    for box_at in (0, trak):
        size = struct.unpack('>I', new[box_at:box_at + 4])[0]
        new[box_at:box_at + 4] = struct.pack('>I', size + len(edts))
    data[moov + 4:moov + 8] = b'free'
    with open(out, 'wb') as f:
        f.write(data + new)


main()
