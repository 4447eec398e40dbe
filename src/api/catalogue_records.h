// The envelope of every catalogue answer and the payload records of the
// list, search and component requests.
//
// `Resp<T>` is the envelope: `code` (0 = success), `message` (the error text
// otherwise) and `data` (the payload, read even when `code` is not 0). All
// records are plain values read by the rules of record_reader.h; the ones
// the pages receive are written compact with members in declaration order.
// Generic list entries are nlohmann::json values passed on untouched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/record_reader.h"

namespace vemora {

template <typename T>
struct Resp {
  std::int64_t code = 0;
  std::string message;
  T data{};
};

template <typename T>
struct RecordTraits<Resp<T>> {
  static constexpr std::string_view name = "Resp";
  static constexpr std::array<FieldSpec<Resp<T>>, 3> fields = {
      field<&Resp<T>::code>("code"),
      field<&Resp<T>::message>("message"),
      field<&Resp<T>::data>("data"),
  };
};

// One node of the category tree; no children is written as null.
struct Category {
  std::int64_t cate_id = 0;
  std::string cate_name;
  std::int64_t cate_type = 0;
  std::int64_t cate_version = 0;
  std::string icon_url;
  std::optional<std::vector<Category>> children;
};

template <>
struct RecordTraits<Category> {
  static constexpr std::string_view name = "Category";
  static constexpr std::array<FieldSpec<Category>, 6> fields = {
      field<&Category::cate_id>("cate_id"),     field<&Category::cate_name>("cate_name"),
      field<&Category::cate_type>("cate_type"), field<&Category::cate_version>("cate_version"),
      field<&Category::icon_url>("icon_url"),   field<&Category::children>("children"),
  };
};

struct CategoryApp {
  std::vector<nlohmann::json> cate_data;
};

template <>
struct RecordTraits<CategoryApp> {
  static constexpr std::string_view name = "CategoryApp";
  static constexpr std::array<FieldSpec<CategoryApp>, 1> fields = {field<&CategoryApp::cate_data>("cate_data")};
};

// A page of recommendations.
struct PageData {
  std::vector<nlohmann::json> data;
  std::int64_t total = 0;
};

template <>
struct RecordTraits<PageData> {
  static constexpr std::string_view name = "PageData";
  static constexpr std::array<FieldSpec<PageData>, 2> fields = {
      field<&PageData::data>("data"),
      field<&PageData::total>("total"),
  };
};

// A page of search results: PageData's shape under its own name.
struct SearchData {
  std::vector<nlohmann::json> data;
  std::int64_t total = 0;
};

template <>
struct RecordTraits<SearchData> {
  static constexpr std::string_view name = "SearchData";
  static constexpr std::array<FieldSpec<SearchData>, 2> fields = {
      field<&SearchData::data>("data"),
      field<&SearchData::total>("total"),
  };
};

// One search suggestion; the id arrives as text.
struct SearchSuggestData {
  std::string app_id;
};

template <>
struct RecordTraits<SearchSuggestData> {
  static constexpr std::string_view name = "SearchSuggestData";
  static constexpr std::array<FieldSpec<SearchSuggestData>, 1> fields = {field<&SearchSuggestData::app_id>("app_id")};
};

// One component of a component page.
struct Component {
  std::string component_code;
  std::string component_name;
  std::string component_subtitle;
  std::string component_type;
  std::int64_t component_version = 0;
  std::optional<std::vector<nlohmann::json>> component_data;
};

template <>
struct RecordTraits<Component> {
  static constexpr std::string_view name = "Component";
  static constexpr std::array<FieldSpec<Component>, 6> fields = {
      field<&Component::component_code>("component_code"),         field<&Component::component_name>("component_name"),
      field<&Component::component_subtitle>("component_subtitle"), field<&Component::component_type>("component_type"),
      field<&Component::component_version>("component_version"),   field<&Component::component_data>("component_data"),
  };
};

template <typename T>
struct ComponentVersionResp {
  std::vector<T> components;
};

template <typename T>
struct RecordTraits<ComponentVersionResp<T>> {
  static constexpr std::string_view name = "ComponentVersionResp";
  static constexpr std::array<FieldSpec<ComponentVersionResp<T>>, 1> fields = {
      field<&ComponentVersionResp<T>::components>("components")};
};

struct ComponentVersionRespItem {
  std::string component_code;
  std::int64_t component_version = 0;
};

template <>
struct RecordTraits<ComponentVersionRespItem> {
  static constexpr std::string_view name = "ComponentVersionRespItem";
  static constexpr std::array<FieldSpec<ComponentVersionRespItem>, 2> fields = {
      field<&ComponentVersionRespItem::component_code>("component_code"),
      field<&ComponentVersionRespItem::component_version>("component_version"),
  };
};

std::string to_json(const std::vector<Category>& categories);
std::string to_json(const PageData& page);
std::string to_json(const SearchData& page);
// A list of generic values as one compact JSON array.
std::string to_json(const std::vector<nlohmann::json>& values);

}  // namespace vemora
