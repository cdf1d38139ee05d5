// The catalogue query (filters, search, sort, paging) and the title records the API sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context.hpp"

namespace noralux::service {

struct CatalogFilter {
  std::optional<std::string> type;
  std::optional<std::string> collection;
  std::vector<std::string> genres;
  std::vector<std::string> countries;
  std::vector<std::string> age_ratings;
  std::optional<std::int64_t> year_from;
  std::optional<std::int64_t> year_to;
  std::optional<double> min_rating;
  bool has_dub = false;
  bool has_subtitle = false;
  std::string sort = "-published_at";
  std::string search;
};

struct FieldError {
  std::string field;
  std::string message;
};

// Reads the catalogue's query parameters; the first invalid one is reported.
std::optional<FieldError> read_catalog_filter(const httplib::Request& req, CatalogFilter& filter);

// Reads `page` and `per_page` (1..100, default 20).
std::optional<FieldError> read_paging(const httplib::Request& req, std::int64_t& page,
                                      std::int64_t& per_page, std::int64_t default_per_page = 20);

std::int64_t count_titles(Database& db, const CatalogFilter& filter);
std::vector<std::int64_t> find_titles(Database& db, const CatalogFilter& filter, std::int64_t page,
                                      std::int64_t per_page);

// The title as the API sends it; `detail` adds people and the downloads tree.
json title_json(Context& ctx, const std::string& origin, std::int64_t title_id, bool detail);

json pagination_json(std::int64_t page, std::int64_t per_page, std::int64_t total);

std::string image_url(const std::string& origin, const std::string& kind, const std::string& key);

// The address of a media file as listed in a title's downloads.
std::string file_url(const std::string& origin, const std::string& id, const std::string& name,
                     bool archive);

}  // namespace noralux::service
