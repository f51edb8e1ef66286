#pragma once

// The dark column at the left of the dining room: all tables, one entry per zone with its table
// count, and, for users who manage zones, creating and deleting them. Full or narrow.

#include "data/models/config_model.h"
#include "data/models/mesa_model.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace orvia {

class ZonasSidebar : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QList<ZonaMesaModel> zonas;
        std::optional<ZonaMesaModel> selectedZona;
        int totalMesas = 0;
        std::optional<ConfigModel> config;
        bool puedeGestionarZonas = false;
        bool colapsado = false;
        int width = 210;
    };

    explicit ZonasSidebar(QWidget* parent = nullptr);

    void setInput(Input input);
    const Input& input() const { return m_in; }

    static constexpr int kNarrowWidth = 62;
    static QColor accentOf(const std::optional<ConfigModel>& config);

signals:
    // A zone, or none for all tables.
    void zonaSelected(const std::optional<orvia::ZonaMesaModel>& zona);
    void crearZonaRequested();
    void eliminarZonaRequested(const orvia::ZonaMesaModel& zona);
    void colapsarToggled();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void rebuild();
    void buildFull(QVBoxLayout* col, const QColor& accent);
    void buildFullHeader(QVBoxLayout* col, const QColor& accent);
    void buildZonaList(QVBoxLayout* col, const QColor& accent);
    void buildNarrow(QVBoxLayout* col, const QColor& accent);

    Input m_in;
    QWidget* m_body = nullptr;
};

} // namespace orvia
