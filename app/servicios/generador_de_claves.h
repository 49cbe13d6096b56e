// Random passwords for new entries, drawn from OpenSSL's cryptographic generator: characters of chosen kinds,
// or a passphrase of words from a list. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

// Fills "destino" with "cuantos" random bytes and returns true, or returns false when it cannot.
using FuenteDeBytes = std::function<bool(unsigned char* destino, std::size_t cuantos)>;

// OpenSSL's cryptographic generator (RAND_bytes) as a source.
bool bytesAleatorios(unsigned char* destino, std::size_t cuantos);

inline constexpr int longitudDeClave = 20;
inline constexpr int longitudMinima = 8;
inline constexpr int longitudMaxima = 128;
inline constexpr int palabrasDeFrase = 6;
inline constexpr int palabrasMinimas = 3;
inline constexpr int palabrasMaximas = 20;

// What a new password is made of. The limits above are the ones offered to the user.
struct OpcionesDeClave {
    enum class Modo { caracteres, palabras };
    Modo modo = Modo::caracteres;
    int longitud = longitudDeClave; // characters
    bool mayusculas = true;
    bool minusculas = true;
    bool digitos = true;
    bool simbolos = true;
    int palabras = palabrasDeFrase; // words of a passphrase

    bool operator==(const OpcionesDeClave&) const = default;
};

// A new password of "longitud" characters over 90: A-Z, a-z, 0-9 and !#$%&()*+,-./:;<=>?@[]^_{|}~, in that
// order, with at least one upper-case letter, lower-case letter, digit and symbol. Every such password is
// equally likely: each character comes from one byte of "fuente", where a byte b below 180 gives character
// b % 90 of that order and any higher byte is dropped; a candidate that lacks one of the four kinds is
// dropped whole and drawn again. The bytes drawn and the dropped candidates are wiped.
// Throws Fallo (tagged) when "longitud" is below 4 or the source fails; no password is returned then.
QString generarClave(int longitud = longitudDeClave, const FuenteDeBytes& fuente = bytesAleatorios);

// The same over the kinds that "opciones" chooses, in the same order, with at least one of each chosen kind,
// "opciones.longitud" characters long; the alphabet is those kinds' characters and a byte b counts when it is
// below the largest multiple of the alphabet's size that a byte holds. The mode is not looked at.
// Throws Fallo (tagged) when no kind is chosen, the length is below the number of kinds, or the source fails.
QString generarClave(const OpcionesDeClave& opciones, const FuenteDeBytes& fuente = bytesAleatorios);

// "cuantas" words of "palabras" joined by "-", each drawn on its own, every word of the list equally likely: four
// bytes of "fuente", most significant first, make a number below 2^32; one at or above the largest multiple of the
// list's size below 2^32 is dropped, any other gives the word at that number modulo the size.
// Throws Fallo (tagged) when the list is empty, "cuantas" is below 1, or the source fails.
QString generarFrase(const QStringList& palabras, int cuantas, const FuenteDeBytes& fuente = bytesAleatorios);

// The entropy in bits of one password drawn with "opciones": log2 of how many passwords it can give, all
// equally likely. A passphrase draws from "palabrasEnLaLista" words; 0 when there are none.
double bitsDeEntropia(const OpcionesDeClave& opciones, qsizetype palabrasEnLaLista);
