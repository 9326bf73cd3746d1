/*
 * Fills the details view from the scene's drive journal when it is enabled: first the map, then
 * the timeline. Both number the journal's events from 1 in the same order and colour them by the
 * same test, so marker 3 and row 3 are the same event. Their UI objects are looked up by name,
 * created when missing and reused on later openings; those left over from a longer drive are
 * hidden. Without a journal the map shows the level alone and the timeline a single sentence.
 */
#include "lessons/complete_details.hpp"

#include "platform/runtime/level.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/ui/sketch.hpp"
#include "platform/ui/top_view.hpp"
#include "shell/drive_journal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kerbside {

namespace {

const Color kGround = Color::rgba8(96, 140, 80);
const Color kFine = Color::rgba8(229, 57, 53);
const Color kReward = Color::rgba8(46, 158, 79);
const Color kPath = Color::rgba8(255, 213, 79);
const Color kFineText = Color::rgba8(255, 138, 128);
const Color kRewardText = Color::rgba8(76, 217, 100);
const Color kQuiet = Color::rgba8(138, 151, 166);
constexpr float kMarkerRadius = 11;

// Takes the first visible object, in scene order, that carries LevelInfo. With none, the map gets
// its extent from the drive alone.
const Object* shown_level(const Scene& scene) {
    for (const Object* o : scene.objects_in_order())
        if (o->shown() && o->get<LevelInfo>()) return o;
    return nullptr;
}

Color with_alpha(Color c, float a) {
    c.a = a;
    return c;
}

// A positive amount counts as a reward even if a heart went with it; a heart lost at 0 coins
// counts as a fine.
bool is_fine(const DriveEvent& e) {
    return e.coins < 0 || (e.coins == 0 && e.heart_lost);
}

// Sets the style on each call, not just on creation: a reused row can change from a white event to
// the quiet closing note.
Label& label_on(Object& obj, float size, Color colour, TextAlign align, bool bold) {
    Label* l = obj.get<Label>();
    if (!l) l = &obj.add<Label>();
    l->size = size;
    l->color = colour;
    l->align = align;
    l->bold = bold;
    return *l;
}

} // namespace

std::string clock_text(double seconds) {
    // The clamp keeps the rounded value within a long and shows a negative time as "0:00"; 125 s
    // splits into 2 and 5 and reads "2:05".
    long whole = std::lround(std::clamp(seconds, 0.0, 1e7));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string amount_text(const DriveEvent& e) {
    if (e.coins == 0) return e.heart_lost ? "-1 heart" : "0";
    std::string text = e.coins > 0 ? "+$" : "-$";
    // Widened before the minus sign, so that even the lowest 32-bit int can be negated.
    text += std::to_string(e.coins > 0 ? static_cast<long long>(e.coins)
                                       : -static_cast<long long>(e.coins));
    return text;
}

void CompleteDetails::on_enable() {
    draw_map();
    list_events();
}

// Finds the child by name or creates it, so reopening the view adds no duplicates. Place and
// visibility are set again because an earlier pass may have moved or hidden it.
Object& CompleteDetails::made(Object& parent, const std::string& name, Rect rect) {
    Object* obj = parent.find_child(name);
    if (!obj) obj = &scene().create(name, &parent);
    UiRect* r = obj->get<UiRect>();
    if (!r) r = &obj->add<UiRect>();
    r->anchor = Anchor::TopLeft;
    r->rect = rect;
    obj->show();
    return *obj;
}

void CompleteDetails::draw_map() {
    if (!Map) return;
    Sketch* sketch = Map->get<Sketch>();
    if (!sketch) sketch = &Map->add<Sketch>();
    sketch->clear();
    Rect box = ui_rect_of(*Map, reference_canvas);
    sketch->fill({{0, 0}, {box.w, 0}, {box.w, box.h}, {0, box.h}}, kGround);
    const DriveJournal* journal = journal_of(scene());
    const Object* level = shown_level(scene());
    TopView view = level ? top_view_of(*level) : TopView{};
    // Where the car went off the level's ground is on the map too.
    bool empty = !level;
    auto grow = [&](Vec3 p) {
        // Without a level the first point replaces whatever extent TopView starts with: points at
        // x 100 and 140 give 100 to 140.
        if (empty) {
            view.min_x = view.max_x = p.x, view.min_z = view.max_z = p.z;
            empty = false;
        }
        view.min_x = std::min(view.min_x, p.x), view.max_x = std::max(view.max_x, p.x);
        view.min_z = std::min(view.min_z, p.z), view.max_z = std::max(view.max_z, p.z);
    };
    if (journal) {
        for (Vec3 p : journal->path())
            grow(p);
        for (const DriveEvent& e : journal->events())
            grow(e.at);
    }
    // More than the 13 units of a marker with its white rim, so a marker at the edge of the drive
    // is not cut off.
    const float pad = 16;
    MapFrame frame = fit_map(view, {pad, pad, box.w - 2 * pad, box.h - 2 * pad});
    sketch_surfaces(view, frame, *sketch);
    sketch_route(view, frame, *sketch, with_alpha(Color{1, 1, 1, 1}, 0.35f), 2, false);
    if (level) sketch_start_and_end(view, frame, *sketch, 22, 9);

    std::size_t markers = 0;
    if (journal) {
        std::vector<Vec2> path;
        for (Vec3 p : journal->path())
            path.push_back(frame(p));
        sketch->polyline(path, 7, with_alpha(Color::rgba8(27, 34, 48), 0.7f));
        sketch->polyline(path, 4, kPath);
        for (const DriveEvent& e : journal->events()) {
            Vec2 at = frame(e.at);
            sketch->disc(at, kMarkerRadius + 2, Color{1, 1, 1, 1});
            sketch->disc(at, kMarkerRadius, is_fine(e) ? kFine : kReward);
            float d = kMarkerRadius * 2;
            // The disc is in the sketch; this object only carries the number. Its square is
            // centred on the point: at (100, 60) it is {89, 49, 22, 22}.
            Object& mark = made(*Map, "Marker" + std::to_string(++markers),
                                {at.x - d / 2, at.y - d / 2, d, d});
            label_on(mark, 13, Color{1, 1, 1, 1}, TextAlign::Center, true).text =
                std::to_string(markers);
        }
    }
    // Markers of a longer drive shown before are not this drive's.
    for (std::size_t i = markers + 1; Object* old = Map->find_child("Marker" + std::to_string(i));
         ++i)
        old->hide();
}

void CompleteDetails::list_events() {
    if (!Timeline) return;
    const DriveJournal* journal = journal_of(scene());
    static const std::vector<DriveEvent> none;
    const std::vector<DriveEvent>& events = journal ? journal->events() : none;
    Rect box = ui_rect_of(*Timeline, reference_canvas);
    // At least 1, so that `fit - 1` below cannot wrap around. A box 300 high fits 10 rows: 12
    // events list 9, and the tenth row says "and 3 more".
    std::size_t fit = static_cast<std::size_t>(std::max(1.0f, std::floor(box.h / kRowHeight)));
    // A drive with more events than rows lists the first ones and says how many are left out.
    std::size_t listed = events.size() <= fit ? events.size() : fit - 1;
    std::size_t row = 0;
    for (; row < listed; ++row) {
        const DriveEvent& e = events[row];
        bool fine = is_fine(e);
        float y = static_cast<float>(row) * kRowHeight;
        Object& r = made(*Timeline, "Row" + std::to_string(row + 1), {0, y, box.w, kRowHeight});
        Object& mark = made(r, "Mark", {0, 3, 24, 24});
        Panel* disc = mark.get<Panel>();
        if (!disc) disc = &mark.add<Panel>();
        disc->color = fine ? kFine : kReward;
        disc->corner_radius = 12;
        disc->takes_touches = false;
        label_on(mark, 13, Color{1, 1, 1, 1}, TextAlign::Center, true).text =
            std::to_string(row + 1);
        label_on(made(r, "Time", {34, 0, 58, kRowHeight}), 18, kQuiet, TextAlign::Left, false)
            .text = clock_text(e.time);
        label_on(made(r, "Amount", {92, 0, 96, kRowHeight}), 18, fine ? kFineText : kRewardText,
                 TextAlign::Left, true)
            .text = amount_text(e);
        label_on(made(r, "Why", {190, 0, box.w - 190, kRowHeight}), 17, Color{1, 1, 1, 1},
                 TextAlign::Left, false)
            .text = e.why;
    }
    if (events.size() > listed || events.empty()) {
        // The height comes from `listed`, not `row`, because `row` is incremented in the same
        // call. Counting the note as a row also keeps the loop below from hiding it.
        Object& r = made(*Timeline, "Row" + std::to_string(++row),
                         {0, static_cast<float>(listed) * kRowHeight, box.w, kRowHeight});
        // On an earlier opening this row may have held an event, whose other parts would still
        // show beside the note.
        for (const char* part : {"Mark", "Time", "Amount"})
            if (Object* p = r.find_child(part)) p->hide();
        label_on(made(r, "Why", {34, 0, box.w - 34, kRowHeight}), 17, kQuiet, TextAlign::Left,
                 false)
            .text = events.empty() ? std::string("No fines and no rewards on this drive.")
                                   : "and " + std::to_string(events.size() - listed) +
                                         " more, numbered on the map";
    }
    // Rows are made without gaps from 1, so the first missing number ends the search.
    for (std::size_t i = row + 1; Object* old = Timeline->find_child("Row" + std::to_string(i));
         ++i)
        old->hide();
}

} // namespace kerbside
