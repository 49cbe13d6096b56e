// The user's preferences, kept in datos/preferencias.json: how long a copied secret stays on the clipboard,
// after how long without input the vault locks, or that it never locks by time, and the order of the home
// screen's list. The file holds no secret: compact JSON {"permanenciaEnElPortapapeles": SECONDS,
// "bloqueoPorInactividad": MINUTES or null, "ordenDeLaLista": "titulo"}, the order written only when it
// is not the default. It is written owner-only and replaced atomically through the file-system seam.
//
// The file is read once, at construction. A missing file, or a missing member, means the default; a file
// that cannot be read, is not JSON, or holds a value of the wrong kind or out of range means every default,
// with a line in the developer log, and the next save replaces it. UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SistemaDeArchivos;

// The order of the home screen's list: the document's (the order entries were added in), or by title.
enum class OrdenDeLaLista { anadidas, titulo };

class Preferencias : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds permanenciaPredeterminada{30};
    static constexpr std::chrono::seconds permanenciaMinima{10};
    static constexpr std::chrono::seconds permanenciaMaxima{300};
    static constexpr std::chrono::minutes inactividadPredeterminada{15};
    static constexpr std::chrono::minutes inactividadMinima{1};
    static constexpr std::chrono::minutes inactividadMaxima{120};

    struct Valores {
        // How long a copied secret stays on the clipboard.
        std::chrono::seconds permanenciaEnElPortapapeles = permanenciaPredeterminada;
        // The time without input after which the vault locks; nothing: never by time.
        std::optional<std::chrono::minutes> bloqueoPorInactividad = inactividadPredeterminada;

        bool operator==(const Valores&) const = default;
    };

    // Whether each of "valores" lies within its range, the bounds included.
    static bool validos(const Valores& valores);

    // Reads the file "ruta" in "sistema", which also serves every save. Never throws.
    Preferencias(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta, QObject* parent = nullptr);
    ~Preferencias() override;

    const Valores& valores() const { return _valores; }
    OrdenDeLaLista orden() const { return _orden; }

    // Writes "valores" as the whole file (its folder made when missing), then keeps them and emits
    // cambiadas(). Throws Fallo, for the log, when they are out of range or the file cannot be written;
    // nothing changes then. The order is written as it stands.
    void guardar(const Valores& valores);

    // Writes the whole file with "orden" (as guardar does), then keeps it and emits ordenCambiado(). Throws
    // Fallo, for the log, when the file cannot be written; nothing changes then.
    void guardarOrden(OrdenDeLaLista orden);

signals:
    // After every save of guardar: the values in force have been replaced.
    void cambiadas();
    // After every save of guardarOrden.
    void ordenCambiado();

private:
    void _escribir(const Valores& valores, OrdenDeLaLista orden);

    std::shared_ptr<SistemaDeArchivos> _sistema;
    QString _ruta;
    Valores _valores;
    OrdenDeLaLista _orden = OrdenDeLaLista::anadidas;
};
