// The sheet shown before an import adds anything: the file's format, the new entries (the first titles),
// the rows a stored entry holds already, and the rows that name a stored entry with other texts, each
// with the fields that differ, with the choice of what to do with them ("Omitir", the default, loses
// nothing stored). Its counts line follows the choice, and it reminds the user to delete the file. UI
// thread.
#pragma once

#include "hojas/confirmacion.h"
#include "intercambio/intercambio.h"

class QButtonGroup;
class QLabel;

class RevisionDeImportacion : public Confirmacion {
    Q_OBJECT

public:
    // Describes "importacion", which must outlive the sheet and not change meanwhile. "Importar" (or Enter)
    // emits aceptada().
    explicit RevisionDeImportacion(const intercambio::Importacion& importacion, QWidget* parent = nullptr);

    // What the user chose for the changed rows; Cambiadas::omitir when there are none.
    intercambio::Cambiadas cambiadas() const;

    static inline const QString recordatorio =
        QStringLiteral("Borre el archivo CSV cuando termine: guarda las contraseñas sin cifrar.");

private:
    // The summary with the counts line for the choice made.
    void _actualizarTexto();

    const intercambio::Importacion& _importacion;
    QLabel* _texto;
    // The choice for the changed rows; null when there are none.
    QButtonGroup* _eleccion = nullptr;
};
