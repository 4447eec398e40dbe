// Plays animation data with lottie-web (the pinned package of the UI) on
// its canvas renderer in a simulated document, whose 2D context only counts
// what is drawn, and reports what the player made of it as one JSON line:
//   node splash_animation_loads.cjs UI_DIR DATA.json
const path = require('node:path')
const fs = require('node:fs')

const [uiDir, dataPath] = process.argv.slice(2)
const fromUi = (name) => require(require.resolve(name, { paths: [uiDir] }))
const { Window } = fromUi('happy-dom')

const window = new Window({ url: 'http://localhost/' })
for (const name of ['window', 'document', 'navigator', 'HTMLElement', 'HTMLCanvasElement', 'Element', 'Node']) {
  globalThis[name] = name === 'window' ? window : window[name]
}
// A 2D context that takes every call and counts the paths filled per colour.
const drawn = { fills: 0, curves: 0, colours: {} }
function countingContext() {
  const state = { fillStyle: '#000' }
  const calls = {
    fill: () => {
      drawn.fills += 1
      drawn.colours[state.fillStyle] = (drawn.colours[state.fillStyle] || 0) + 1
    },
    bezierCurveTo: () => (drawn.curves += 1),
    measureText: () => ({ width: 0 }),
  }
  return new Proxy(state, {
    get: (target, key) => (key in calls ? calls[key] : key in target ? target[key] : () => {}),
    set: (target, key, value) => ((target[key] = value), true),
  })
}
window.HTMLCanvasElement.prototype.getContext = countingContext
globalThis.requestAnimationFrame = (callback) => setTimeout(() => callback(Date.now()), 0)
globalThis.cancelAnimationFrame = (id) => clearTimeout(id)

const lottie = fromUi('lottie-web/build/player/lottie_canvas.js')
const container = document.createElement('div')
document.body.appendChild(container)
const errors = []
const animation = lottie.loadAnimation({
  container,
  renderer: 'canvas',
  loop: false,
  autoplay: false,
  animationData: JSON.parse(fs.readFileSync(path.resolve(dataPath), 'utf8')),
})
animation.addEventListener('error', (event) => errors.push(String(event.nativeError || event)))
animation.addEventListener('data_failed', () => errors.push('data_failed'))
animation.addEventListener('DOMLoaded', () => {
  // The canvas is redrawn only when something changed since the frame
  // before, so each step reports what changed from `from` to `to`.
  const frames = {}
  for (const [from, to] of [[0, 0], [0, 15], [15, 45], [45, 77], [77, 89], [45, 90]]) {
    animation.goToAndStop(from, true)
    drawn.fills = 0
    drawn.curves = 0
    drawn.colours = {}
    animation.goToAndStop(to, true)
    frames[`${from}-${to}`] = JSON.parse(JSON.stringify(drawn))
  }
  console.log(JSON.stringify({
    loaded: animation.isLoaded,
    totalFrames: animation.totalFrames,
    frameRate: animation.frameRate,
    frames,
    errors,
  }))
  process.exit(0)
})
setTimeout(() => {
  console.log(JSON.stringify({ loaded: false, errors }))
  process.exit(0)
}, 10000)
