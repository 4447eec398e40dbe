/*
 * Writes the category tree, the result pages and bare value lists as JSON text. Each to_json owns
 * one JsonWriter, passes it to the helpers that append to it, and takes the finished text at the
 * end.
 */
#include "api/catalogue_records.h"

#include "support/json_writer.h"

namespace vemora {
namespace {

// Recurses once per tree level. Absent children give null but a present, empty list gives [], so
// the two stay distinct for the reader.
void write(JsonWriter& w, const Category& c) {
  w.begin_object();
  w.key("cate_id").integer(c.cate_id);
  w.key("cate_name").string(c.cate_name);
  w.key("cate_type").integer(c.cate_type);
  w.key("cate_version").integer(c.cate_version);
  w.key("icon_url").string(c.icon_url);
  w.key("children");
  if (c.children) {
    w.begin_array();
    for (const Category& child : *c.children) write(w, child);
    w.end_array();
  } else {
    w.null();
  }
  w.end_object();
}

void write_values(JsonWriter& w, const std::vector<nlohmann::json>& values) {
  w.begin_array();
  for (const auto& value : values) w.value(value);
  w.end_array();
}

// Works for any type with `data` and `total`, which lets both page types share one layout.
template <typename Page>
std::string write_page(const Page& page) {
  JsonWriter w;
  w.begin_object();
  w.key("data");
  write_values(w, page.data);
  w.key("total").integer(page.total);
  w.end_object();
  return w.take();
}

}  // namespace

std::string to_json(const std::vector<Category>& categories) {
  JsonWriter w;
  w.begin_array();
  for (const Category& c : categories) write(w, c);
  w.end_array();
  return w.take();
}

std::string to_json(const PageData& page) { return write_page(page); }
std::string to_json(const SearchData& page) { return write_page(page); }

std::string to_json(const std::vector<nlohmann::json>& values) {
  JsonWriter w;
  write_values(w, values);
  return w.take();
}

}  // namespace vemora
