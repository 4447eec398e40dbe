// The plain sections of one page, declared (and therefore loaded) in the
// table's order.
import { SECTION_TABLE, sectionOptions } from './section_table.js'
import { useComponent } from './use_component.js'

export function useSections(page) {
  return SECTION_TABLE[page].map(([code, size, kind, height]) => useComponent(code, size, sectionOptions(kind, height)))
}
