#pragma once

// What a ticket line shows, worked out apart from the widgets that draw it.

#include "data/models/cart_item_model.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orvia::cartview {

// "3", "2.50", or for a weighed line "0.50kg".
QString quantityText(const CartItemModel& line);

// The product's running clearance offer or, without one, its promotion: a badge and the price each.
struct DealBadge {
    enum class Kind { Offer, Promotion };
    Kind kind;
    QString label;  // upper case
    QString suffix; // "($ 1.000 c/u)"
};
std::optional<DealBadge> dealBadge(const ProductoModel& producto);

// The badge that tells how many units are missing for a wholesale price, when any are.
std::optional<QString> wholesaleHint(const CartItemModel& line);

bool hasNote(const CartItemModel& line);

// Whether the line has a detail block under it at all.
bool hasDetails(const CartItemModel& line);

// The modifications as one text ("Salsa: BBQ • Extras: Queso"); empty when there are none.
QString cambiosText(const Json& cambios);
// The chosen variant ("+ Grande"); empty when there is none.
QString adicionalesText(const Json& adicionales);

// The note's quick chips, in the order they are offered.
const QStringList& noteChips();
// The note text after a tap on a chip.
QString applyNoteChip(const QString& text, const QString& chip);

} // namespace orvia::cartview
