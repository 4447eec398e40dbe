// The detail page's record: loads for the app of the current route, the
// background-refresh event, and the strip and viewer lists.
//
// The same page serves app after app. A reply is shown only when it answers
// the newest load and that load's id is still the route's: a slow reply for
// app A that comes back after the user opened app B is dropped, and does not
// clear the loading overlay B's own load has put up.
import { createLatestRequest } from '../../utils/latest_request.js'

export const MIN_STRIP_SLIDES = 3

export function defaultRecord() {
  const texts = [
    'pkg_name',
    'app_name',
    'version_name',
    'version_code',
    'video_url',
    'app_url',
    'icon',
    'cate_name',
    'developer',
    'icp_number',
    'privacy_agreement',
    'permissions',
    'md5',
    'description',
    'changelog',
    'editor_intro',
    'editor_score',
    'average_rating',
    'tag_ids',
    'operator',
    'supported_os',
    'language',
  ]
  const numbers = [
    'app_type',
    'size',
    'cate_id',
    'parent_cate_id',
    'status',
    'rating_count',
    'download_count',
    'booking_count',
    'app_publish_time',
    'app_update_time',
    'is_booking',
    'suitable_age',
    'created_at',
    'updated_at',
  ]
  return {
    app_id: 0,
    ...Object.fromEntries(texts.map((k) => [k, ''])),
    ...Object.fromEntries(numbers.map((k) => [k, 0])),
    ext_info: {},
    snapshots: { screenshot: [], cover: [] },
    tags: [],
  }
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
const objectsIn = (value) => (Array.isArray(value) ? value.filter(isObject) : [])
const textOf = (value) => (typeof value === 'string' || typeof value === 'number' ? String(value) : '')

// The record as the page reads it: the catalogue's free JSON fields (tags,
// snapshots, ext_info) with a missing, null or mistyped member dropped or
// emptied, so that one odd entry never blanks the page.
export function readableRecord(reply) {
  const record = isObject(reply) ? reply : {}
  const snapshots = isObject(record.snapshots) ? record.snapshots : {}
  return {
    ...record,
    tags: objectsIn(record.tags)
      .map((tag) => ({ ...tag, tag_name: textOf(tag.tag_name) }))
      .filter((tag) => tag.tag_name !== ''),
    snapshots: { ...snapshots, screenshot: objectsIn(snapshots.screenshot), cover: objectsIn(snapshots.cover) },
    ext_info: isObject(record.ext_info) ? record.ext_info : {},
  }
}

export function screenshotUrls(record) {
  return objectsIn(record?.snapshots?.screenshot)
    .map((s) => s.snapshot_url)
    .filter((url) => typeof url === 'string' && url !== '')
}

export function stripSlides(urls) {
  const slides = [...urls]
  while (slides.length < MIN_STRIP_SLIDES) slides.push('')
  return slides
}

// appData(id) -> Promise of the record; routeId() -> the route's id text;
// show(record) puts it on screen; loading(flag) reaches the frame;
// settled(error) hears how the load for the route's app ended (null: it
// arrived).
export function createRecordLoader({ appData, routeId, show, loading, settled = () => {} }) {
  const loads = createLatestRequest()
  return {
    async Load() {
      const mine = loads.begin()
      const id = String(routeId())
      loading(true)
      let record = null
      let failure = null
      try {
        record = await appData(Number(id))
      } catch (error) {
        failure = error
        if (loads.isLatest(mine)) console.error('[Detail] 加载应用失败:', error)
      }
      if (!loads.isLatest(mine) || String(routeId()) !== id) return false
      if (record) show(record)
      settled(failure)
      loading(false)
      return true
    },

    // app_data_update: only a newer copy of the app on screen for this route.
    Update(payload, shownId) {
      if (!payload || payload.app_id !== shownId || String(payload.app_id) !== String(routeId())) return false
      show(payload)
      return true
    },
  }
}

// listen(name, handler) -> Promise of an unlisten function. end() may come
// before the subscription is in place (the page left mid-setup); it is then
// ended as soon as it is.
export function createSubscription(listen, name, handler) {
  let ended = false
  let unlisten = null
  const ready = Promise.resolve()
    .then(() => listen(name, handler))
    .then((stop) => {
      if (ended) stop()
      else unlisten = stop
    })
    .catch((error) => console.error('[Detail] 订阅失败:', error))
  return {
    ready,
    end() {
      ended = true
      if (unlisten) {
        const stop = unlisten
        unlisten = null
        stop()
      }
    },
  }
}
