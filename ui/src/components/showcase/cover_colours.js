// Carousel entries tinted by their first cover: the colour lands as the
// entry's `bg`. An entry without covers gets none; a colour that arrives
// after its entry left the section's list is dropped.
export function coverUrl(entry, n = 0) {
  return entry?.snapshots?.cover?.[n]?.snapshot_url ?? ''
}

export function covers(entry) {
  const list = entry?.snapshots?.cover
  return Array.isArray(list) ? list : []
}

// An `InitFinish` for `useComponent`: called on the section with its list.
export function tintByFirstCover(getColour) {
  return function (list) {
    const section = this
    return Promise.all(
      list.map(async (entry) => {
        const url = coverUrl(entry)
        if (!url) return
        try {
          const colour = await getColour(url)
          if (colour && section.list.includes(entry)) entry.bg = colour
        } catch (error) {
          console.warn('获取图片主颜色失败:', error)
        }
      }),
    )
  }
}
