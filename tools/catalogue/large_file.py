"""Large installer files that are generated while they are sent.

A large file is never held in memory: its bytes are a function of (app_id,
size) made one block of 1 MiB at a time (a seeded random block whose first
eight bytes carry the block number, so no two blocks are alike and a resume
that repeats or skips a block changes the MD5). `LargeFile` answers len()
and slicing like bytes, but a slice is another lazy view; `chunks()` yields
the bytes of a view in pieces of at most one block. The MD5 is computed
once per (app_id, size) and kept.
"""

import hashlib
import random
import struct
import threading

BLOCK = 1 << 20

_lock = threading.Lock()
_bases = {}
_digests = {}


def _base_block(app_id, size):
    key = (app_id, size)
    with _lock:
        block = _bases.get(key)
        if block is None:
            block = random.Random(app_id * 1000003 + size).randbytes(BLOCK)
            _bases[key] = block
        return block


def _block(base, index):
    return struct.pack(">Q", index) + base[8:]


class LargeFile:
    def __init__(self, app_id, size, start=0, stop=None):
        self.app_id = app_id
        self.size = size
        self.start = start
        self.stop = size if stop is None else stop

    def __len__(self):
        return max(0, self.stop - self.start)

    def __getitem__(self, item):
        if not isinstance(item, slice) or item.step not in (None, 1):
            raise TypeError("a large file is sliced, never indexed")
        start, stop, _ = item.indices(len(self))
        return LargeFile(self.app_id, self.size, self.start + start, self.start + max(start, stop))

    def chunks(self, piece=BLOCK):
        base = _base_block(self.app_id, self.size)
        at = self.start
        while at < self.stop:
            index = at // BLOCK
            block = _block(base, index)
            begin = at - index * BLOCK
            end = min(BLOCK, self.stop - index * BLOCK, begin + piece)
            yield block[begin:end]
            at += end - begin

    def tobytes(self):
        return b"".join(self.chunks())

    def md5(self):
        key = (self.app_id, self.size)
        with _lock:
            known = _digests.get(key)
        if known is None:
            digest = hashlib.md5()
            for part in LargeFile(self.app_id, self.size).chunks():
                digest.update(part)
            known = digest.hexdigest()
            with _lock:
                _digests[key] = known
        return known
