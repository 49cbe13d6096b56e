#!/usr/bin/env python3
"""An independent reader and writer of Norvalia's reinforced vault format, on PyNaCl (Debian python3-nacl).

    reforzado.py cifrar CLAVE CLARO ARCHIVO [T M]   encrypts the file CLARO (the document's UTF-8 JSON)
    reforzado.py descifrar CLAVE ARCHIVO            writes the plaintext of ARCHIVO to standard output

It made tests/muestras/reforzado_pynacl.nrvbd with:
    reforzado.py cifrar "$(cat reforzado_pynacl.clave)" reforzado_pynacl.json reforzado_pynacl.nrvbd 2 16384
A wrong password or a changed file ends with status 1.
"""
import struct
import sys

import nacl.bindings
import nacl.exceptions
import nacl.pwhash.argon2id
import nacl.utils

MAGIA = bytes([0x89, 0x4E, 0x52, 0x56, 0x32, 0x0D, 0x0A, 0x1A])
CABECERA = struct.Struct("<8sBIIB16sB24s")
# The white space the format trims from both ends of the password (not Python's own set).
ESPACIOS = set(chr(c) for c in list(range(0x09, 0x0E)) + [0x20, 0x85, 0xA0, 0x1680] + list(range(0x2000, 0x200B))
               + [0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF])


def recortar(clave):
    inicio, fin = 0, len(clave)
    while inicio < fin and clave[inicio] in ESPACIOS:
        inicio += 1
    while fin > inicio and clave[fin - 1] in ESPACIOS:
        fin -= 1
    return clave[inicio:fin].encode("utf-8")


def derivar(clave, sal, t, m):
    return nacl.pwhash.argon2id.kdf(32, recortar(clave), sal, opslimit=t, memlimit=m * 1024)


def cifrar(clave, claro, t, m):
    sal = nacl.utils.random(16)
    nonce = nacl.utils.random(24)
    cabecera = CABECERA.pack(MAGIA, 1, t, m, 1, sal, 1, nonce)
    return cabecera + nacl.bindings.crypto_aead_xchacha20poly1305_ietf_encrypt(
        claro, cabecera, nonce, derivar(clave, sal, t, m))


def descifrar(clave, archivo):
    cabecera = archivo[:CABECERA.size]
    magia, kdf, t, m, p, sal, cifrado, nonce = CABECERA.unpack(cabecera)
    if magia != MAGIA or kdf != 1 or p != 1 or cifrado != 1 or not 1 <= t <= 16 or not 8192 <= m <= 1048576:
        raise ValueError("cabecera no admitida")
    return nacl.bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
        archivo[CABECERA.size:], cabecera, nonce, derivar(clave, sal, t, m))


def main(argumentos):
    if len(argumentos) >= 4 and argumentos[0] == "cifrar":
        t, m = (int(argumentos[4]), int(argumentos[5])) if len(argumentos) == 6 else (3, 65536)
        with open(argumentos[2], "rb") as f:
            claro = f.read()
        with open(argumentos[3], "wb") as f:
            f.write(cifrar(argumentos[1], claro, t, m))
        return 0
    if len(argumentos) == 3 and argumentos[0] == "descifrar":
        with open(argumentos[2], "rb") as f:
            archivo = f.read()
        try:
            sys.stdout.buffer.write(descifrar(argumentos[1], archivo))
        except nacl.exceptions.CryptoError:
            print("Contraseña no válida", file=sys.stderr)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
