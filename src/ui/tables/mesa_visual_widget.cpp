/*
 * Paints a table's tile with its chairs, shadow, body, texts and move badge, and wraps it in a
 * widget that tells a tap from a hold. paintTile is static and draws into a given rect, so the
 * plan can paint many tiles with one painter while the widget paints just its own. nameFit and
 * badgeFit work out the same inner rows from the same outer rect as paintTile, so a margin changed
 * in one has to change in the others. Fitted texts are shared between tiles through a static cache
 * without a lock, which ties this painting to one thread.
 */
#include "ui/tables/mesa_visual_widget.h"

#include "ui/common/mesas_icons.h"
#include "ui/common/theme.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

// Room kept around the body for the chairs. A chair starts 6 outside the body and is 5 thick,
// which leaves 1 to the body and 1 to the tile's edge.
constexpr double kChairRing = 7;

void chair(QPainter& p, const QRectF& r, const QColor& main) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(main, 0.7));
    p.drawRoundedRect(r, 3, 3);
}

void chairs(QPainter& p, const QRectF& body, const TilePresentation& t) {
    const double cx = body.center().x(), cy = body.center().y();
    if (t.forma == TilePresentation::Forma::Rectangular) {
        for (int i = -1; i <= 1; ++i) {
            // The three chairs start at cx - 38, cx - 10 and cx + 18; at 20 wide they leave gaps
            // of 8 and stay centred on the body.
            const double x = cx + i * 28 - 10;
            chair(p, QRectF(x, body.top() - 6, 20, 5), t.main);
            chair(p, QRectF(x, body.bottom() + 1, 20, 5), t.main);
        }
        chair(p, QRectF(body.left() - 6, cy - 10, 5, 20), t.main);
        chair(p, QRectF(body.right() + 1, cy - 10, 5, 20), t.main);
    } else {
        chair(p, QRectF(cx - 11, body.top() - 6, 22, 5), t.main);
        chair(p, QRectF(cx - 11, body.bottom() + 1, 22, 5), t.main);
        chair(p, QRectF(body.left() - 6, cy - 11, 5, 22), t.main);
        chair(p, QRectF(body.right() + 1, cy - 11, 5, 22), t.main);
    }
}

void text(QPainter& p, const QRectF& r, int flags, const QString& s, const QFont& f, const QColor& c) {
    p.setFont(f);
    p.setPen(c);
    const QString cut = QFontMetrics(f).elidedText(s, Qt::ElideRight, static_cast<int>(r.width()));
    p.drawText(r, flags, cut);
}

// The plan paints every tile on every frame (a drag among them): a fit is worked out once per text,
// face and box, and kept while the plan has few enough names to keep.
FitText fittedOnce(const QString& text, const QFont& font, const QSize& box, int maxPx, int minPx,
                   int maxLines) {
    static QHash<QString, FitText> kept;
    // The key holds each argument that fitIn receives. A parameter added to the fit has to be
    // added here too, or a text would get the lines worked out for another case.
    const QString key = text + QChar(0x1F) + font.key() + QChar(0x1F) + QString::number(box.width()) + u'x' +
                        QString::number(box.height()) + u'/' + QString::number(maxPx) + u'/' +
                        QString::number(minPx) + u'/' + QString::number(maxLines);
    if (const auto it = kept.constFind(key); it != kept.cend())
        return *it;
    // Checked before the insert, so the cache reaches 1025 entries at most and is then emptied
    // whole. Results are returned by value, so clearing doesn't touch a fit already handed out.
    if (kept.size() > 1024)
        kept.clear();
    return *kept.insert(key, FitLabel::fitIn(text, font, box, maxPx, minPx, maxLines));
}

} // namespace

// The presentation is built from m_mesa because the parameter has been moved from by then, which
// relies on m_mesa being declared before m_p.
MesaVisualWidget::MesaVisualWidget(MesaModel mesa, const QDateTime& now, bool modoMover, int longPressMs,
                                   QWidget* parent)
    : QWidget(parent), m_mesa(std::move(mesa)), m_p(TilePresentation::of(m_mesa, now)),
      m_modoMover(modoMover) {
    setObjectName(objectNameFor(m_mesa.id));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(longPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longFired = true;
        emit longPressed();
    });
}

// A table's name reads whole where it can: a smaller size down to the floor, a second line where the
// room holds one, and "…" only below that. It may reach into the rows above and below, whose short
// texts sit in their middle.
MesaVisualWidget::NameFit MesaVisualWidget::nameFit(const QRectF& rect, const TilePresentation& t) {
    constexpr int kFloorPx = 9;
    // For a rect 100 high the body is 86, the inner area 74 and each row about 24.7. The name's
    // box then grows to about 36.7 on a round tile and 30.7 on the others.
    const QRectF body = rect.adjusted(kChairRing, kChairRing, -kChairRing, -kChairRing);
    const QRectF inner = body.adjusted(8, 6, -8, -6);
    const double rowH = inner.height() / 3;
    const QRectF mid(inner.left(), inner.top() + rowH, inner.width(), rowH);
    NameFit n;
    if (t.forma == TilePresentation::Forma::Redonda) {
        n.box = mid.adjusted(0, -6, 0, 6);
        n.font = Theme::textFont(14, QFont::Black);
    } else {
        n.box = mid.adjusted(0, -3, 0, 3);
        n.font = Theme::textFont(t.forma == TilePresentation::Forma::Rectangular ? 18 : 15, QFont::Black);
    }
    n.text = fittedOnce(t.numero, n.font, n.box.size().toSize(), n.font.pixelSize(), kFloorPx, 2);
    return n;
}

// The state chip of a square or long tile takes what the diners' count beside it leaves, its text
// smaller where it must be.
MesaVisualWidget::NameFit MesaVisualWidget::badgeFit(const QRectF& rect, const TilePresentation& t) {
    // The chair ring and the body's padding taken in one step: 15 on the left and right, 13 above
    // and below.
    const QRectF inner = rect.adjusted(kChairRing + 8, kChairRing + 6, -kChairRing - 8, -kChairRing - 6);
    const double rowH = inner.height() / 3;
    const double pw =
        QFontMetrics(Theme::textFont(11, QFont::Bold)).horizontalAdvance(QString::number(t.personas));
    NameFit n;
    n.font = Theme::textFont(9, QFont::Black);
    // The 16 kept free holds the people icon, which starts 14 left of the count and is 12 wide, so
    // chip and icon stay 2 apart. With 70 inside and a count 7 wide, the chip gets 47 at most.
    const double bw =
        std::min(QFontMetrics(n.font).horizontalAdvance(t.badge) + 10.0, inner.width() - pw - 16);
    n.box = QRectF(inner.left(), inner.top() + rowH / 2 - 8, bw, 16);
    n.text = fittedOnce(t.badge, n.font, n.box.adjusted(1, 0, -1, 0).size().toSize(), 9, 7, 1);
    return n;
}

QSize MesaVisualWidget::sizeHint() const {
    return m_p.size.toSize();
}

void MesaVisualWidget::paintTile(QPainter& p, const QRectF& rect, const TilePresentation& t, bool modoMover) {
    // The plan passes one painter for tile after tile, so the pen, brush, font and hints set here
    // have to be undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = rect.adjusted(kChairRing, kChairRing, -kChairRing, -kChairRing);
    chairs(p, body, t);

    const bool round = t.forma == TilePresentation::Forma::Redonda;
    QPainterPath shape;
    if (round) {
        // The smaller side sets the diameter, so a rect that isn't square still gives a circle in
        // its middle.
        const double d = std::min(body.width(), body.height());
        shape.addEllipse(QRectF(body.center().x() - d / 2, body.center().y() - d / 2, d, d));
    } else {
        shape.addRoundedRect(body, 10, 10);
    }
    // Soft shadow, stronger for a taken table.
    const double shadow = t.estado == TilePresentation::Estado::Ocupada ? 0.16 : 0.07;
    p.setPen(Qt::NoPen);
    // Cut to a whole step of 255: 0.16 becomes 40/255 and 0.07 becomes 17/255.
    p.setBrush(withAlpha(Theme::Black, static_cast<int>(shadow * 255) / 255.0));
    p.drawPath(shape.translated(0, 3));
    p.setBrush(t.background);
    p.setPen(QPen(modoMover ? Theme::Slate500 : t.main, t.borderWidth));
    p.drawPath(shape);

    const QRectF inner = body.adjusted(8, 6, -8, -6);
    const double rowH = inner.height() / 3;
    const QRectF top(inner.left(), inner.top(), inner.width(), rowH);
    const QRectF mid(inner.left(), inner.top() + rowH, inner.width(), rowH);
    const QRectF bot(inner.left(), inner.top() + 2 * rowH, inner.width(), rowH);
    // The dark shade is used in one case: a round tile whose bottom text isn't a total.
    const QColor bottomColor = t.bottomIsTotal ? t.main : (round ? t.dark : t.main);
    if (round) {
        const QString people = QString::number(t.personas) + QLatin1Char('p');
        const QFont f = Theme::textFont(10, QFont::Bold);
        // The extra 8 is the room for the dot, so dot and text are centred as one group.
        const double w = QFontMetrics(f).horizontalAdvance(people) + 8;
        const QPointF start(top.center().x() - w / 2, top.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(t.dark);
        p.drawEllipse(start + QPointF(2, 0), 2.5, 2.5);
        text(p, QRectF(start.x() + 8, top.top(), w, top.height()), Qt::AlignLeft | Qt::AlignVCenter, people,
             f, t.dark);
        const NameFit n = nameFit(rect, t);
        // drawLines takes no colour, so the painter's pen has to be set first.
        p.setPen(Theme::Navy);
        FitLabel::drawLines(&p, n.box, n.text, n.font);
        text(p, bot, Qt::AlignCenter, t.bottom, Theme::textFont(10, QFont::Bold), bottomColor);
    } else {
        const QFont pf = Theme::textFont(11, QFont::Bold);
        const QString people = QString::number(t.personas);
        const double pw = QFontMetrics(pf).horizontalAdvance(people);
        const NameFit badge = badgeFit(rect, t);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(t.main, 0.12));
        p.drawRoundedRect(badge.box, 4, 4);
        p.setPen(t.dark);
        FitLabel::drawLines(&p, badge.box, badge.text, badge.font);
        text(p, QRectF(top.right() - pw, top.top(), pw, top.height()), Qt::AlignRight | Qt::AlignVCenter,
             people, pf, Theme::Slate500);
        mesasIcon(MesasIcon::People, Theme::Slate500, 12)
            .paint(&p, QRect(static_cast<int>(top.right() - pw - 14), static_cast<int>(top.center().y() - 6),
                             12, 12));
        const NameFit n = nameFit(rect, t);
        p.setPen(Theme::Navy);
        FitLabel::drawLines(&p, n.box, n.text, n.font);
        text(p, bot, Qt::AlignCenter, t.bottom,
             Theme::textFont(t.forma == TilePresentation::Forma::Rectangular ? 11 : 9, QFont::Bold),
             bottomColor);
    }

    if (modoMover) {
        // Placed on the outer rect, not the body, so the badge sits in the corner over the chair
        // ring.
        const QRectF badge(rect.right() - 22, rect.top(), 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Slate800);
        p.drawEllipse(badge);
        mesasIcon(MesasIcon::Move, Theme::White, 14).paint(&p, badge.adjusted(4, 4, -4, -4).toRect());
    }
    p.restore();
}

void MesaVisualWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTile(p, QRectF(rect()), m_p, m_modoMover);
}

void MesaVisualWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        emit longPressed();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_longFired = false;
    m_longPress.start();
}

void MesaVisualWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const bool wasPending = m_longPress.isActive();
    m_longPress.stop();
    // A tap needs the hold timer still running and the release inside the tile; sliding within it
    // doesn't cancel the tap. The emit stays last because the slot may lead the grid to discard
    // this tile.
    if (wasPending && !m_longFired && rect().contains(e->position().toPoint()))
        emit tapped();
}

} // namespace orvia
