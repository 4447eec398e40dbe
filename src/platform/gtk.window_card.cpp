// The card's shape and shadow, painted by the window around its page.
#include "platform/gtk.window_card.h"

#include <cmath>
#include <string>

namespace vemora::platform {
namespace {

// The card as the pages drew it: 12 px corners and a shadow of 0 0 3px
// black at 50 % in a 3 px margin (a blur of 3 px is a Gaussian of deviation
// 1.5 px), on white.
constexpr int kShadowWidth = 3;
constexpr double kCornerRadius = 12.0;
constexpr double kShadowOpacity = 0.5;
constexpr double kShadowDeviation = 1.5;
constexpr GdkRGBA kCardColour{1.0, 1.0, 1.0, 1.0};
// Colour stops across the margin, half a pixel apart; the last one, at its
// outer edge, is clear.
constexpr int kShadowStops = 2 * kShadowWidth;

struct Card {
  double left;
  double top;
  double right;
  double bottom;
};

// How dark the shadow is `distance` px outside the card's edge.
double shadow_alpha(double distance) {
  return kShadowOpacity * 0.5 * std::erfc(distance / (kShadowDeviation * std::sqrt(2.0)));
}

// The profile from the card's edge (offset 0) to the margin's outer edge (1).
void add_shadow_stops(cairo_pattern_t* pattern) {
  for (int k = 0; k <= kShadowStops; ++k) {
    const double offset = static_cast<double>(k) / kShadowStops;
    const double alpha = k == kShadowStops ? 0.0 : shadow_alpha(offset * kShadowWidth);
    cairo_pattern_add_color_stop_rgba(pattern, offset, 0, 0, 0, alpha);
  }
}

void fill_with(cairo_t* cr, cairo_pattern_t* pattern, double x, double y, double width, double height) {
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

// A side's strip of the margin, shaded outward from (x0, y0) to (x1, y1).
void paint_side(cairo_t* cr, double x0, double y0, double x1, double y1, double x, double y, double width,
                double height) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  add_shadow_stops(pattern);
  fill_with(cr, pattern, x, y, width, height);
}

// A corner's square, shaded outward from the corner's arc around (cx, cy);
// the part under the card is covered by the page.
void paint_corner(cairo_t* cr, double cx, double cy, double x, double y) {
  cairo_pattern_t* pattern = cairo_pattern_create_radial(cx, cy, kCornerRadius, cx, cy, kCornerRadius + kShadowWidth);
  add_shadow_stops(pattern);
  fill_with(cr, pattern, x, y, kCornerRadius + kShadowWidth, kCornerRadius + kShadowWidth);
}

void paint_shadow(cairo_t* cr, const Card& c) {
  const double r = kCornerRadius;
  const double w = kShadowWidth;
  const double inner_width = c.right - c.left - 2 * r;
  const double inner_height = c.bottom - c.top - 2 * r;
  paint_side(cr, 0, c.top, 0, c.top - w, c.left + r, c.top - w, inner_width, w);
  paint_side(cr, 0, c.bottom, 0, c.bottom + w, c.left + r, c.bottom, inner_width, w);
  paint_side(cr, c.left, 0, c.left - w, 0, c.left - w, c.top + r, w, inner_height);
  paint_side(cr, c.right, 0, c.right + w, 0, c.right, c.top + r, w, inner_height);
  paint_corner(cr, c.left + r, c.top + r, c.left - w, c.top - w);
  paint_corner(cr, c.right - r, c.top + r, c.right - r, c.top - w);
  paint_corner(cr, c.left + r, c.bottom - r, c.left - w, c.bottom - r);
  paint_corner(cr, c.right - r, c.bottom - r, c.right - r, c.bottom - r);
}

void card_path(cairo_t* cr, const Card& c) {
  const double r = kCornerRadius;
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.right - r, c.top + r, r, -M_PI / 2, 0);
  cairo_arc(cr, c.right - r, c.bottom - r, r, 0, M_PI / 2);
  cairo_arc(cr, c.left + r, c.bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, c.left + r, c.top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Every paint starts from a clear window: the margin holds only the shadow
// painted now, whatever the region drawn held before.
gboolean on_draw(GtkWidget* window, cairo_t* cr, gpointer) {
  const double width = gtk_widget_get_allocated_width(window);
  const double height = gtk_widget_get_allocated_height(window);
  const Card card{kShadowWidth, kShadowWidth, width - kShadowWidth, height - kShadowWidth};
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  paint_shadow(cr, card);
  if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(window))) {
    cairo_save(cr);
    card_path(cr, card);
    cairo_clip(cr);
    gtk_container_propagate_draw(GTK_CONTAINER(window), page, cr);
    cairo_restore(cr);
  }
  return TRUE;
}

}  // namespace

void make_card_window(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content, int width,
                      int height) {
  webkit_web_view_set_background_color(view, &kCardColour);
  GtkWidget* page = GTK_WIDGET(view);
  gtk_widget_set_margin_start(page, kShadowWidth);
  gtk_widget_set_margin_end(page, kShadowWidth);
  gtk_widget_set_margin_top(page, kShadowWidth);
  gtk_widget_set_margin_bottom(page, kShadowWidth);
  gtk_widget_set_size_request(page, width - 2 * kShadowWidth, height - 2 * kShadowWidth);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), nullptr);
  const std::string mark = std::string("document.documentElement.setAttribute('") + kShellCardAttribute + "', '');";
  WebKitUserScript* script = webkit_user_script_new(mark.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace vemora::platform
