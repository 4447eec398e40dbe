// A catalogue section: one server-defined component (code, entries) shown on
// a section page. `useComponent` builds the section's reactive object and
// loads it when the page is mounted; the page renders it by its `type`.
//
// The section starts with an empty title and list. The page's options may
// add fields (`type`, `height`, counters) and replace `InitFinish`, which is
// called with the loaded list; they cannot replace `name`, `title` or
// `list`. A failed load is logged and leaves the section empty; unless it
// is the back end's "没有数据" (an empty component), it is noted with the
// page's failures, so the page says that the catalogue could not be reached.
import { onMounted, reactive } from 'vue'

import { component_data } from '../../api/backend.js'
import { usePageFailures } from '../../utils/catalogue_failure.js'

export function buildSection(code, options = {}) {
  return reactive({ InitFinish: () => {}, ...options, name: code, title: '', list: [] })
}

export function entriesOf(record) {
  return Array.isArray(record?.component_data) ? record.component_data : []
}

// Loads one section; resolves when it is filled or has failed, never rejects.
export async function loadSection(section, size, fetch = component_data, failures = null) {
  let record
  try {
    record = await fetch({ componentCode: section.name, size, page: 1 })
  } catch (error) {
    console.error('[Component]', section.name, error)
    failures?.note(section.name, error)
    return
  }
  failures?.note(section.name)
  section.title = record?.component_name ?? ''
  section.list = entriesOf(record).slice(0, size)
  try {
    section.InitFinish(section.list)
  } catch (error) {
    console.error('[Component]', section.name, error)
  }
}

export function useComponent(code, size, options = {}, fetch = component_data) {
  const section = buildSection(code, options)
  const failures = usePageFailures()
  onMounted(() => loadSection(section, size, fetch, failures))
  return section
}
