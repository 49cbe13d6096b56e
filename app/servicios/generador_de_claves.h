// Random passwords for new entries, drawn from OpenSSL's cryptographic generator. Any thread.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// Fills "destino" with "cuantos" random bytes and returns true, or returns false when it cannot.
using FuenteDeBytes = std::function<bool(unsigned char* destino, std::size_t cuantos)>;

// OpenSSL's cryptographic generator (RAND_bytes) as a source.
bool bytesAleatorios(unsigned char* destino, std::size_t cuantos);

inline constexpr int longitudDeClave = 20;

// A new password of "longitud" characters over 90: A-Z, a-z, 0-9 and !#$%&()*+,-./:;<=>?@[]^_{|}~, in that
// order, with at least one upper-case letter, lower-case letter, digit and symbol. Every such password is
// equally likely: each character comes from one byte of "fuente", where a byte b below 180 gives character
// b % 90 of that order and any higher byte is dropped; a candidate that lacks one of the four kinds is
// dropped whole and drawn again. The bytes drawn and the dropped candidates are wiped.
// Throws Fallo (tagged) when "longitud" is below 4 or the source fails; no password is returned then.
QString generarClave(int longitud = longitudDeClave, const FuenteDeBytes& fuente = bytesAleatorios);
