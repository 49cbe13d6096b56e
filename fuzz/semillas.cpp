// Writes the seed corpora of the fuzz targets into the folder given as the only argument:
// "descifrar" (first byte 0: plaintext, 1: file content, 2 and 3 the same in the reinforced format; see
// fuzz_descifrar.cpp), "configuracion" and "navegador" (first byte odd: a request's plain content; even: a
// framed stream; see fuzz_navegador.cpp). Safe to run again; it rewrites the same files.
#include "clave_fuzz.h"
#include "navegador/compartido/marco.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Plaintext documents, each written four ways below. The first three have the shape of the
// elements list, with escapes, non-ASCII text, unknown keys and a group; the others change the
// type tag's case, give a field a number, or put the object inside an array.
const char* const documentos[] = {
    R"({"elementos":[]})",
    R"({"elementos":[{"tipo":"entrada","entrada":{"identificador":"AbC123","grupo":"","titulo":"Café ☕",)"
    R"("nombreDeUsuario":"ana","clave":"p\"a\\s\ts 🐧","correoElectronico":"ñ@ü.es","url":"https://例え.jp/",)"
    R"("notas":"línea 1\nlínea 2\u0001"},"grupoDeEntradas":null}]})",
    R"({"elementos":[{"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1",)"
    R"("titulo":"Trabajo"}},{"tipo":"entrada","entrada":{"identificador":"x","grupo":"g1","titulo":"",)"
    R"("nombreDeUsuario":"","clave":"","correoElectronico":"","url":"","notas":"","extra":[1,{"a":null}]},)"
    R"("grupoDeEntradas":null}],"otro":true})",
    R"({"elementos":[{"tipo":"Entrada","entrada":{}}]})",
    R"({"elementos":[{"tipo":"entrada","entrada":{"identificador":1}}]})",
    R"([{"elementos":[]}])",
};

// Configuration texts: an empty list, one path, a duplicate path with extra keys and escaped
// characters, an empty path, paths that are not strings or are missing, and a list that is an
// object.
const char* const configuraciones[] = {
    R"({"basesDeDatos":[]})",
    R"({"basesDeDatos":[{"ruta":"/home/ana/datos/principal.nrvbd"}]})",
    R"({ "basesDeDatos" : [ {"ruta":"/a","x":[]}, {"ruta":"/a"}, {"ruta":"/ñ/\u00e9\ud83d\ude00"} ], "otro": 1 })",
    R"({"basesDeDatos":[{"ruta":""}]})",
    R"({"basesDeDatos":[{"ruta":3},{"ruta":null},{}]})",
    R"({"basesDeDatos":{}})",
};

// Plain request contents, written with an odd first byte so that the target seals each under the
// session's keys before serving it.
const char* const pedidosDelNavegador[] = {
    R"({"action":"get-databasehash","connectedKeys":[]})",
    R"({"action":"associate","key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","idKey":"AQ=="})",
    R"({"action":"test-associate","id":"Navegador","key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})",
    R"({"action":"get-logins","url":"https://127.0.0.1:9/entrar","keys":[{"id":"Navegador","key":"AA=="}]})",
    R"({"action":"get-totp","uuid":"AbC123"})",
    R"({"action":"generate-password","requestID":"a1b2c3d4"})",
    R"({"action":"lock-database"})",
};

// Outer messages framed into one stream; they include an unknown action and a top level that is
// not an object.
const char* const mensajesDelNavegador[] = {
    R"({"action":"get-databasehash","message":"AAAA","nonce":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB","triggerUnlock":"true"})",
    R"({"action":"change-public-keys","publicKey":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=","nonce":"AA=="})",
    R"({"action":"generate-password","nonce":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC","requestID":"x"})",
    R"({"action":"no-existe"})",
    R"([1,2,3])",
};

// Reports failure instead of stopping, so every seed is still attempted.
bool escribir(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(contenido) == contenido.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    const QString descifrar = carpeta + QStringLiteral("/descifrar/");
    const QString configuracion = carpeta + QStringLiteral("/configuracion/");
    const QString navegador = carpeta + QStringLiteral("/navegador/");
    // mkpath also succeeds when the folder exists, which lets a second run rewrite the files in
    // place.
    if (!QDir().mkpath(descifrar) || !QDir().mkpath(configuracion) || !QDir().mkpath(navegador))
        return 1;
    // Collects every write's result; any failure makes the exit status 1 once all files were
    // tried.
    bool bien = true;
    int n = 0;
    for (const char* d : documentos) {
        const QByteArray texto(d);
        bien &= escribir(descifrar + QStringLiteral("claro-%1").arg(n), QByteArray(1, '\0') + texto);
        bien &= escribir(descifrar + QStringLiteral("archivo-%1").arg(n),
                         QByteArray(1, '\1') + cifrado::cifrarBytes(claveDeFuzzing(), texto));
        bien &= escribir(descifrar + QStringLiteral("reforzado-claro-%1").arg(n), QByteArray(1, '\2') + texto);
        // The target puts the magic back before the rest, so the seed carries the encrypted file
        // without it.
        bien &= escribir(descifrar + QStringLiteral("reforzado-archivo-%1").arg(n),
                         QByteArray(1, '\3') +
                             reforzado::cifrar(claveReforzadaDeFuzzing(), texto).mid(magiaReforzada().size()));
        ++n;
    }
    // Each folder numbers its seeds from 0.
    n = 0;
    for (const char* c : configuraciones)
        bien &= escribir(configuracion + QStringLiteral("semilla-%1").arg(n++), QByteArray(c));
    n = 0;
    for (const char* p : pedidosDelNavegador)
        bien &= escribir(navegador + QStringLiteral("pedido-%1").arg(n++), QByteArray(1, '\1') + QByteArray(p));
    QByteArray flujo(1, '\0');
    // The target cuts the rest where its first byte says: 7 modulo the rest's size plus one is 7
    // for any stream this long, so the first piece holds seven bytes, this 7 among them.
    flujo.append('\7');
    for (const char* m : mensajesDelNavegador)
        flujo.append(marco::enmarcar(QByteArray(m)));
    bien &= escribir(navegador + QStringLiteral("flujo"), flujo);
    return bien ? 0 : 1;
}
